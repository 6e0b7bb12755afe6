/*
 * Reads, programs and erases a serial NOR chip over a QSPI port. Each public method acquires the
 * port for its whole duration, and the private ones rely on that. Reads and writes are cut into
 * pieces that one command can handle, and each piece passes through beginAccess(), which waits for
 * the chip and checks the range. Zero means success, and the first error ends the request, leaving
 * earlier pieces done.
 */
#include "fs/drivers/spi_nor_flash.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fs/drivers/spi_nor_setup.h"
#include "fs/port/port.h"

namespace fs {
namespace {

static_assert(std::endian::native == std::endian::little, "the FIFO's words are copied to and from bytes as they are");

constexpr std::uint32_t kWordSize = sizeof(std::uint32_t);
constexpr std::uint32_t kPageSize = 256;
constexpr std::uint32_t kBankSize = 1 << 24;  // what the three address bytes reach

// The command, the address, the mode byte and two bytes' worth of dummy cycles.
constexpr std::size_t kBytesBeforeReadData = 7;

constexpr std::uint32_t kReadClock = 84'000'000;
constexpr std::uint32_t kSlowProgramClock = 80'000'000;

std::uint8_t addressByte(std::uint32_t address, unsigned index) {
    return static_cast<std::uint8_t>(address >> (8 * index));
}

// The chip expects the command first and then the address from its highest byte. Command 0x32 at
// 0x012345 becomes the word 0x45230132, whose lowest byte comes first in memory. Address bits
// above the lower 24 do not fit, so beginAccess() passes the full address to switch_ear()
// beforehand.
std::uint32_t commandWord(std::uint8_t command, std::uint32_t address) {
    const std::array bytes = {command, addressByte(address, 2), addressByte(address, 1), addressByte(address, 0)};
    return std::bit_cast<std::uint32_t>(bytes);
}

// Calls transfer(address, piece) for pieces that are no longer than `longest` and do not cross a multiple of `border`.
template <typename Span, typename Transfer>
int inPieces(std::uint32_t address, Span bytes, std::uint32_t longest, std::uint32_t border, Transfer transfer) {
    while (!bytes.empty()) {
        // With a border of 256, 64 bytes at 0x1F0 are split into 16 up to 0x200 and the remaining
        // 48.
        const std::uint32_t room = std::min(longest, border - address % border);
        const Span piece = bytes.first(std::min<std::size_t>(bytes.size(), room));
        if (const int error = transfer(address, piece)) {
            return error;
        }
        address += static_cast<std::uint32_t>(piece.size());
        bytes = bytes.subspan(piece.size());
    }
    return 0;
}

}  // namespace

const SpiNorChipInfo* probeSpiNorChip(QspiPort& port) {
    const AcquiredPort acquired(port);
    port.qspiClockSetup();
    const std::optional<std::uint32_t> identifier = readIdentifier(port);
    // Null both when no identifier could be read and when the table lacks it.
    return identifier ? findSpiNorChip(*identifier) : nullptr;
}

int SpiNorFlash::configure() {
    const AcquiredPort acquired(mLink.port());
    const int result = configureChip(mLink);
    if (result == 0 && chip().name != nullptr) {
        DoruduRIVPrintf(chip().family == SpiNorFamily::Macronix ? "%s Detected\n" : "%s\n", chip().name);
    }
    return result;
}

void SpiNorFlash::takeOver() {
    const AcquiredPort acquired(mLink.port());
    mLink.port().qspiClockSetup();
    mLink.takeOver();
}

int SpiNorFlash::read_data(std::uint32_t address, cc::ByteSpan bytes) {
    if (bytes.data() == nullptr) {
        DoruduRIVPrintf(" read_data: ERROR %d\n", kFlashError);
        return kFlashError;
    }
    const AcquiredPort acquired(mLink.port());
    // A piece must not cross a 16 MiB bank, because its command carries only three address bytes.
    return inPieces(address, bytes, kLongestRead, kBankSize,
                    [this](std::uint32_t at, cc::ByteSpan piece) { return readChunk(at, piece); });
}

int SpiNorFlash::write_data(std::uint32_t address, cc::ByteView bytes) {
    const AcquiredPort acquired(mLink.port());
    // A program command that ran past the end of its page would wrap round to the page's start, so
    // each piece stays within one page.
    return inPieces(address, bytes, kPageSize, kPageSize,
                    [this](std::uint32_t at, cc::ByteView piece) { return programPage(at, piece); });
}

int SpiNorFlash::eraseBlock(std::uint32_t address) {
    const AcquiredPort acquired(mLink.port());
    // An erase has no length of its own; one word is enough to have the address checked for range
    // and alignment.
    int result = beginAccess(address, kWordSize);
    // The first error is kept and the steps after it are skipped.
    result = result != 0 ? result : mLink.write_enable();
    if (result == 0) {
        result =
            mLink.send({nor::kEraseBlock, addressByte(address, 2), addressByte(address, 1), addressByte(address, 0)});
    }
    return result != 0 ? result : reportFailure(mLink.wait(NorWait::Erase), " BE: wait_erase_to_complete failed %d\n");
}

int SpiNorFlash::eraseChip() {
    const AcquiredPort acquired(mLink.port());
    int result = mLink.wait(NorWait::Ready);
    // The chip ignores an erase or program command without a write enable just before it, and
    // drops the enable when the operation ends.
    result = result != 0 ? result : mLink.write_enable();
    result = result != 0 ? result : mLink.send({nor::kEraseChip});
    return result != 0 ? result
                       : reportFailure(mLink.wait(NorWait::ChipErase), " CE: wait_chip_erase_to_complete failed %d\n");
}

void SpiNorFlash::printIdentification() {
    const AcquiredPort acquired(mLink.port());
    printChipRegisters(mLink);
}

int SpiNorFlash::readChunk(std::uint32_t address, cc::ByteSpan bytes) {
    if (const int error = beginAccess(address, bytes.size())) {
        return error;
    }
    if (!mLink.port().setFrequency(kReadClock)) {
        DoruduRIVPrintf(" read_data: baudrate error!\n");
        return kFlashError;
    }
    const std::uint32_t command = commandWord(nor::kQuadRead, address);
    // The receive length is in words and includes the head that arrives before the data. Dividing
    // loses nothing, since beginAccess() has refused lengths that are not whole words.
    if (!mLink.port().transferBuffer({&command, 1}, {mBuffer.data(), kReadHeadWords + bytes.size() / kWordSize})) {
        return reportFailure(kFlashTransferError, " read_data: transfer error! %d\n");
    }
    // The data begins at byte 7, in the middle of a word, so it cannot be received straight into
    // the caller's memory and is copied from the buffer by bytes.
    std::memcpy(bytes.data(), cc::bytesAt(&mBuffer, sizeof(mBuffer)).subspan(kBytesBeforeReadData).data(),
                bytes.size());
    return 0;
}

int SpiNorFlash::programPage(std::uint32_t address, cc::ByteView bytes) {
    int result = beginAccess(address, bytes.size());
    result = result != 0 ? result : mLink.write_enable();
    if (result != 0) {
        return result;
    }
    const bool slow = chip().family == SpiNorFamily::WithErrorBits;
    if (!mLink.port().setFrequency(slow ? kSlowProgramClock : nor::kCommandClock)) {
        return reportFailure(kFlashError, " write_data: baudrate_set ERROR %d\n");
    }
    // Command and data leave as one transfer, so they are placed together in the buffer: a full
    // page takes 65 words.
    mBuffer[0] = commandWord(chip().programCommand, address);
    std::memcpy(&mBuffer[1], bytes.data(), bytes.size());
    if (!mLink.port().transferBuffer({mBuffer.data(), 1 + bytes.size() / kWordSize}, {})) {
        return reportFailure(kFlashTransferError, " write_data: ERROR %d\n");
    }
    return reportFailure(mLink.wait(NorWait::Program), " 4PP: wait_program_to_complete failed %d\n");
}

// Must precede each read, program or block erase. The check covers one piece, so a long request
// that runs past the chip's end fails only on reaching the piece that does.
int SpiNorFlash::beginAccess(std::uint32_t address, std::size_t length) {
    int result = mLink.wait(NorWait::Ready);
    result = result != 0 ? result : mLink.switch_ear(address);
    // Subtracting after the first comparison avoids the overflow that address + length could have.
    // The combined remainder tests both values at once: address 8 with length 6 gives 14, which is
    // not a multiple of 4.
    const bool inRange = address < size() && length <= size() - address && (address | length) % kWordSize == 0;
    // An error from the wait or from switch_ear() takes precedence over a bad range.
    return result != 0 || inRange ? result : kFlashTransferError;
}

}  // namespace fs
