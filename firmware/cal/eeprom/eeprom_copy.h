// An EEPROM's contents in memory, on which a change of the table is laid out before any of it reaches the device.
#pragma once

#include "cal/eeprom/partitioned_eeprom.h"

namespace cal {

class EepromCopy final : public PartitionedEeprom {
public:
    EepromCopy(cc::Bytes image, std::string name)
        : PartitionedEeprom(static_cast<std::uint32_t>(image.size()), std::move(name)), mImage(std::move(image)) {}

    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const override {
        const std::uint32_t count = lengthWithin(capacity(), offset, length);
        std::copy_n(mImage.begin() + offset, count, buffer);
        return count;
    }

    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override {
        const std::uint32_t count = lengthWithin(capacity(), offset, length);
        std::copy_n(bytes, count, mImage.begin() + offset);
        return count;
    }

    bool isSupportedFilePathIdentifier(std::uint16_t /*id*/) const override { return false; }

    const cc::Bytes& image() const { return mImage; }

private:
    cc::Bytes mImage;
};

}  // namespace cal
