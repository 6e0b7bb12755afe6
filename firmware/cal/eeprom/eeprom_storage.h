// Partitioned storage on an EEPROM of I2C controller 0.
#pragma once

#include "cal/eeprom/eeprom_inf.h"
#include "cal/eeprom/partitioned_eeprom.h"

namespace cal {

constexpr std::uint16_t kControllerEepromAddress = 0x50;
constexpr std::uint32_t kControllerEepromCapacity = 16384;

class EepromStorage final : public PartitionedEeprom {
public:
    // Reads nothing: initPartitions comes next. Raises std::invalid_argument when the bus is not initialised.
    EepromStorage(std::uint16_t i2cAddress, std::uint32_t capacity, const std::string& name);

    std::uint32_t read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const override;
    std::uint32_t write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) override;
    bool isSupportedFilePathIdentifier(std::uint16_t id) const override;

private:
    EepromInf mDevice;
};

// A new storage object for the board's controller EEPROM.
std::unique_ptr<IEeprom> makeControllerEeprom();

}  // namespace cal
