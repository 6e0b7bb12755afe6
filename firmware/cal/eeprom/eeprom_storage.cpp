#include "cal/eeprom/eeprom_storage.h"

#include <atomic>

namespace cal {
namespace {

constexpr unsigned kEepromController = 0;
constexpr std::uint16_t kFilePathIdentifier = 410;

// A reset in the middle of a read leaves the EEPROM waiting for more clock pulses, which the controller cannot see.
I2CBus& busAfterRecovery() {
    static std::atomic_flag recovered;
    I2CBus& bus = CalGetI2CBus(kEepromController);
    if (!recovered.test_and_set()) {
        bus.i2cRecovery();
    }
    return bus;
}

}  // namespace

EepromStorage::EepromStorage(std::uint16_t i2cAddress, std::uint32_t capacity, const std::string& name)
    : PartitionedEeprom(capacity, name), mDevice(busAfterRecovery(), i2cAddress) {}

std::uint32_t EepromStorage::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const {
    const auto count = static_cast<std::uint16_t>(lengthWithin(capacity(), offset, length));
    return mDevice.readEepromData(buffer, count, static_cast<std::uint16_t>(offset)) ? count : 0;
}

std::uint32_t EepromStorage::write(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    const auto count = static_cast<std::uint16_t>(lengthWithin(capacity(), offset, length));
    return mDevice.writeEepromData(bytes, count, static_cast<std::uint16_t>(offset)) ? count : 0;
}

bool EepromStorage::isSupportedFilePathIdentifier(std::uint16_t id) const {
    return id == kFilePathIdentifier;
}

std::unique_ptr<IEeprom> makeControllerEeprom() {
    return std::make_unique<EepromStorage>(kControllerEepromAddress, kControllerEepromCapacity, kControllerEepromName);
}

}  // namespace cal
