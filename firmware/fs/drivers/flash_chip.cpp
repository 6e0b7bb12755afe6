#include "fs/drivers/flash_chip.h"

#include <array>

#include "fs/port/port.h"
#include "fs/volume/sector_buffer.h"

namespace fs {
namespace {

constexpr std::uint32_t kWordSize = 4;
using Word = std::array<std::uint8_t, kWordSize>;

}  // namespace

int FlashChip::read_long(std::uint32_t address, std::uint32_t& value) {
    Word word{};
    const int result = read_data(address, word);
    if (result != 0) {
        DoruduRIVPrintf("%s:  data  null 0x%08X\n", "read_long", static_cast<unsigned>(address));
    }
    value = cc::loadBe<std::uint32_t>(word);
    return result;
}

int FlashChip::writeLong(std::uint32_t address, std::uint32_t value) {
    Word word{};
    cc::storeBe(word, value);
    return write_data(address, word);
}

int FlashChip::spi_read_byte(std::uint32_t address, std::uint8_t& value) {
    Word word{};
    const int result = read_data(address - address % kWordSize, word);
    if (result != 0) {
        DoruduRIVPrintf("spi_read_byte: Error\n");
    }
    value = word[address % kWordSize];
    return result;
}

int FlashChip::writeByte(std::uint32_t address, std::uint8_t value) {
    // Programming ones changes nothing, so the other bytes of the word need not be read.
    Word word = {kErased, kErased, kErased, kErased};
    word[address % kWordSize] = value;
    return write_data(address - address % kWordSize, word);
}

int FlashChip::isSectorBlank(std::uint32_t address) {
    std::array<std::uint8_t, kSectorSize> sector{};
    const int result = read_data(address, sector);
    return result != 0 ? result : isFilledWith(sector, kErased) ? 1 : 0;
}

int eraseRegion(FlashChip& chip, const FlashRegion& region) {
    if (!region.fitsInto(chip)) {
        return kFlashError;
    }
    for (std::uint32_t offset = 0; region.size - offset >= region.eraseBlockSize; offset += region.eraseBlockSize) {
        if (chip.eraseBlock(region.base + offset) != 0) {
            return kFlashTransferError;
        }
    }
    return 0;
}

}  // namespace fs
