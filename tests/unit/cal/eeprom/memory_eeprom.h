// Partitioned storage in memory, for what does not depend on the device below it.
#pragma once

#include <functional>

#include "cal/eeprom/partitioned_eeprom.h"

namespace cal {

class MemoryEeprom final : public PartitionedEeprom {
public:
    explicit MemoryEeprom(cc::Bytes contents = cc::Bytes(16384, kErasedByte), const char* name = kControllerEepromName)
        : PartitionedEeprom(static_cast<std::uint32_t>(contents.size()), name), image(std::move(contents)) {}

    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const override {
        const std::uint32_t count = readFails() ? 0 : lengthWithin(capacity(), offset, length);
        std::copy_n(image.begin() + std::min(offset, capacity()), count, buffer);
        return count;
    }

    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override {
        const std::uint32_t count = writeFails() || writeFailsAt(offset) ? 0 : lengthWithin(capacity(), offset, length);
        std::copy_n(bytes, count, image.begin() + std::min(offset, capacity()));
        return count;
    }

    bool isSupportedFilePathIdentifier(std::uint16_t id) const override { return id == 410; }

    cc::Bytes image;
    // Asked once for each access.
    std::function<bool()> readFails = [] { return false; };
    std::function<bool()> writeFails = [] { return false; };
    // Asked, for each write that `writeFails` lets through, with the offset where it begins.
    std::function<bool(std::uint32_t)> writeFailsAt = [](std::uint32_t /*offset*/) { return false; };
};

}  // namespace cal
