/*
 * Equips the flash controller with the NOR chips that the settings name, each working on the bytes
 * of an image file. Beside an image may lie a second file with the bits that an earlier run left
 * unstable, headed by a digest of the cells they belong to. One index, the place, ties together a
 * chip, its image and its unstable file, and a place without a chip stays empty in all three.
 */
#include "sim/board/flash_chips.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim {
namespace {

using Digest = std::array<std::uint8_t, 8>;

// FNV-1a over the cells.
Digest digestOf(std::span<const std::uint8_t> cells) {
    std::uint64_t hash = 0xCBF29CE484222325;
    for (const std::uint8_t byte : cells) {
        hash = (hash ^ byte) * 0x100000001B3;
    }
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Low byte first, whatever the byte order of the host, so the file can move between
        // machines.
        digest[i] = static_cast<std::uint8_t>(hash >> (8 * i));
    }
    return digest;
}

UnstableBits readUnstableBits(const std::filesystem::path& file, std::span<const std::uint8_t> cells) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), {}};
    const Digest digest = digestOf(cells);
    // The digest differs when the image was changed or replaced after the bits were saved; they
    // would then describe other cells and are dropped. The size is tested first, so that a short
    // or unreadable file is not compared past its end.
    if (bytes.size() < digest.size() || !std::equal(digest.begin(), digest.end(), bytes.begin())) {
        return {};
    }
    return UnstableBits::decode(std::span(bytes).subspan(digest.size()), static_cast<std::uint32_t>(cells.size()));
}

NorChip::Timing timingOf(const Settings& settings, const NorPart& part) {
    const auto microseconds = [&](const char* name, Time usual) {
        return settings.has(name) ? Time(std::chrono::microseconds(settings.number(name))) : usual;
    };
    NorChip::Timing timing = part.typical;
    if (settings.has("/flash/page_us")) {
        // Every program then takes that time, whatever its length.
        timing.page = timing.firstByte = microseconds("/flash/page_us", timing.page);
        timing.nextByte = {};
    }
    // Independent of the page setting: each of the two falls back to the part's typical time by
    // itself.
    timing.block = microseconds("/flash/block_us", timing.block);
    return timing;
}

}  // namespace

FlashChips::FlashChips(Machine& machine, const Settings& settings, PowerSupply& supply)
    : mMachine(machine), mController(machine), mSupply(supply) {
    for (unsigned place = 0; place < mChips.size(); ++place) {
        // The place also forms the names: place 1 is set by /flash/chips/1 and uses qspi1.bin and
        // qspi1.unstable.
        const std::string name = settings.text("/flash/chips/" + std::to_string(place), "none");
        if (name == "none") {
            continue;
        }
        const std::optional<NorPart> part = findNorPart(name);
        if (!part) {
            throw std::runtime_error("there is no flash chip named " + name);
        }
        const std::string file = "qspi" + std::to_string(place) + ".bin";
        // The file object is kept in `mFiles` because the chip gets a view of its bytes, which
        // must stay valid as long as the chip does.
        const std::span<std::uint8_t> cells = mFiles[place].emplace(settings.file(file)).bytes();
        if (cells.size() != part->size()) {
            throw std::runtime_error(file + " has not the size of a " + name);
        }
        NorChip& chip = mChips[place].emplace(machine, *part, cells, mSupply);
        chip.timing = timingOf(settings, *part);
        mUnstableFiles[place] = settings.file("qspi" + std::to_string(place) + ".unstable");
        if (std::filesystem::exists(mUnstableFiles[place])) {
            chip.unstable = readUnstableBits(mUnstableFiles[place], cells);
        }
        mController.attach(place, &chip);
    }
}

void FlashChips::noteCounts() {
    using std::to_string;
    for (unsigned place = 0; place < mChips.size(); ++place) {
        // An empty place yields zero counts and is passed over below, like a chip that was neither
        // programmed nor erased.
        const NorChip::Counters counts = mChips[place] ? mChips[place]->counters() : NorChip::Counters();
        if (counts.programs + counts.erases != 0) {
            mMachine.note("qspi" + to_string(place) + ": " + to_string(counts.programs) + " programs of " +
                          to_string(counts.bytesProgrammed) + " bytes, " + to_string(counts.erases) +
                          " erases, busy for " + to_string(counts.busy.count()) + " ns");
        }
    }
}

void FlashChips::keepUnstableBits() {
    for (unsigned place = 0; place < mChips.size(); ++place) {
        if (!mChips[place]) {
            continue;
        }
        const UnstableBits& unstable = mChips[place]->unstable;
        if (unstable.empty()) {
            // A file left from an earlier run would be taken up again at the next start if the
            // cells still had the same digest.
            std::filesystem::remove(mUnstableFiles[place]);
            continue;
        }
        // Computed from the cells as they stand now, since the next start compares it with the
        // image that this run leaves behind.
        const Digest digest = digestOf(mFiles[place]->bytes());
        const std::vector<std::uint8_t> bits = unstable.encode();
        std::ofstream stream(mUnstableFiles[place], std::ios::binary | std::ios::trunc);
        // The eight digest bytes come first and the encoded bits follow, the layout that
        // `readUnstableBits` takes apart.
        stream.write(reinterpret_cast<const char*>(digest.data()), digest.size());
        stream.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    }
}

}  // namespace sim
