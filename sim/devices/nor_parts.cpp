#include "sim/devices/nor_parts.h"

#include <algorithm>

namespace sim {
namespace {

using namespace std::chrono_literals;
using enum NorPart::Dialect;

using Ns = std::chrono::nanoseconds;

// Each part's times are the typical column of the AC characteristics (or the program and erase performance table) of
// the datasheet named above it: the program of the first byte and of each further one (tBP1 and tBP2, or tBP alone),
// the page program of 256 bytes (tPP), the 64-KiB block erase (tBE), the chip erase (tCE) and the status register
// write (tW).
//
// Where a datasheet gives only the one-byte time (tBP) and the page's (tPP), each further byte takes an equal share
// of the difference, so that a program of one byte and one of a whole page take the datasheet's times. The share is
// rounded up to the nanosecond, and the page's time bounds the sum.
constexpr Ns shareOfPage(Ns firstByte, Ns page) {
    return (page - firstByte + 254ns) / 255;
}

constexpr NorPart::Timing macronix(Ns page, Ns block, Ns chip) {
    // tBP 12 us, tW 10 ms; tPP, tBE and tCE differ with the size.
    constexpr Ns kByte = 12us;
    return {kByte, shareOfPage(kByte, page), page, block, chip, 10ms};
}

constexpr NorPart::Timing issi(Ns chip) {
    // tBP 8 us, tPP 0.2 ms, tBE 150 ms (64 KiB), tW 2 ms; tCE differs with the size.
    return {8us, shareOfPage(8us, 200us), 200us, 150ms, chip, 2ms};
}

constexpr NorPart::Timing winbond(Ns chip) {
    // tBP1 30 us and tBP2 2.5 us, by the datasheet's own formula tBPN = tBP1 + tBP2 * N for the bytes after the first;
    // the formula passes the table's tPP of 0.4 ms at 149 bytes, and a program of more takes tPP. tBE 150 ms
    // (64 KiB), tW 10 ms; tCE differs with the size.
    return {30us, 2500ns, 400us, 150ms, chip, 10ms};
}

// The 128-Mbit part of uniform 64-KiB sectors with this identifier, in its configuration of 256-byte pages: its
// program and erase performance table gives the page program as 250 us for 256 bytes and 340 us for 512, so each
// byte takes 90 us / 256 and the rest is the program's own. tBE 130 ms, tCE 33 s; tW is that of its register write
// command, which writes the configuration register too (140 ms).
constexpr Ns kErrorBitsBytes = 340us - 250us;
constexpr NorPart::Timing kErrorBits = {
    250us - kErrorBitsBytes * 255 / 256, (kErrorBitsBytes + 255ns) / 256, 250us, 130ms, 33s, 140ms};

constexpr NorPart kParts[] = {
    // The MX25L3233F datasheet
    {"mx25l3233", {0xC2, 0x20, 0x16}, Macronix, macronix(500us, 250ms, 12s)},
    // The MX25L6433F datasheet
    {"mx25l6433", {0xC2, 0x20, 0x17}, Macronix, macronix(500us, 250ms, 20s)},
    // The MX25L12833F datasheet
    {"mx25l128", {0xC2, 0x20, 0x18}, Macronix, macronix(500us, 250ms, 40s)},
    // The MX25L25633F datasheet
    {"mx25l256", {0xC2, 0x20, 0x19}, Macronix, macronix(500us, 350ms, 80s)},
    {"errorbits128", {0x01, 0x20, 0x18}, ErrorBits, kErrorBits},
    // The IS25LP128 datasheet
    {"is25lp128", {0x9D, 0x60, 0x18}, Issi, issi(45s)},
    // The IS25LP256D datasheet
    {"is25lp256", {0x9D, 0x60, 0x19}, Issi, issi(90s)},
    // The W25Q128JV datasheet
    {"w25q128", {0xEF, 0x40, 0x18}, Winbond, winbond(40s)},
    // The W25Q256JV datasheet
    {"w25q256", {0xEF, 0x40, 0x19}, Winbond, winbond(80s)},
    // A maker that the firmware does not know, here with the times of the W25Q128JV.
    {"foreign128", {0x5A, 0x40, 0x18}, Winbond, winbond(40s)},
};

}  // namespace

std::chrono::nanoseconds NorPart::Timing::program(std::size_t bytes) const {
    // What passes the end of a page goes on at its start, so no program writes more than a page.
    constexpr std::size_t kPageSize = 256;
    const auto further = static_cast<std::int64_t>(std::clamp<std::size_t>(bytes, 1, kPageSize) - 1);
    return std::min(page, firstByte + further * nextByte);
}

std::span<const NorPart> norParts() {
    return std::span(kParts).first(std::size(kParts) - 1);
}

std::optional<NorPart> findNorPart(std::string_view name) {
    const auto* part = std::ranges::find(kParts, name, &NorPart::name);
    return part != std::end(kParts) ? std::optional(*part) : std::nullopt;
}

}  // namespace sim
