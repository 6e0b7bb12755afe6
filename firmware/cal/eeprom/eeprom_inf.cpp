/*
 * Reads in one go and splits writes at the device's page limits, each transfer led by a two-byte
 * address, high byte first. writeEepromData hands each piece to writePage, which sends it and then
 * polls through waitForWriteCycle until the device answers again.
 */
#include "cal/eeprom/eeprom_inf.h"

#include <array>
#include <stdexcept>

#include "cal/eeprom/partitioned_eeprom.h"

namespace cal {
namespace {

constexpr std::size_t kPageSize = 64;
constexpr std::size_t kAddressSize = sizeof(std::uint16_t);
// One each millisecond; the write cycle takes five at most.
constexpr unsigned kAcknowledgePolls = 6;

}  // namespace

bool EepromInf::readEepromData(std::uint8_t* buffer, std::uint16_t length, std::uint16_t address) const {
    // A read of length 0 fails, while a write of length 0 succeeds on a ready bus.
    if (buffer == nullptr || length == 0 || !mBus.isReady()) {
        return false;
    }
    std::array<std::uint8_t, kAddressSize> request{};
    cc::storeBe(request, address);
    // Held across both transfers, because the read starts at the address that the write has set.
    const I2CBus::Guard guard(mBus);
    return mBus.write(mDeviceAddress, request.data(), kAddressSize) && mBus.read(mDeviceAddress, buffer, length);
}

bool EepromInf::writeEepromData(const std::uint8_t* data, std::uint16_t length, std::uint16_t address) {
    if (data == nullptr) {
        return false;
    }
    if (!mBus.isReady()) {
        throw std::runtime_error("EepromInf::checkIicStatus(): I2C not ready");
    }
    for (cc::ByteReader rest({data, length}); rest.remaining() > 0;) {
        // From address 62, 70 bytes go out as 2, 64 and 4, at 62, 64 and 128.
        const auto next = static_cast<std::uint16_t>(address + rest.position());
        // The device would wrap around within the page.
        if (!writePage(rest.take(std::min(rest.remaining(), kPageSize - next % kPageSize)), next)) {
            return false;
        }
    }
    return true;
}

bool EepromInf::writePage(cc::ByteView data, std::uint16_t address) {
    std::array<std::uint8_t, kAddressSize + kPageSize> buffer{};
    const cc::ByteView request = cc::ByteWriter(buffer).be(address).bytes(data).written();
    const I2CBus::Guard guard(mBus);
    const bool sent = mBus.write(mDeviceAddress, request.data(), static_cast<std::uint32_t>(request.size()));
    // Even a transfer that broke off may have started a write cycle.
    return waitForWriteCycle() && sent;
}

bool EepromInf::waitForWriteCycle() {
    for (unsigned poll = 0; poll < kAcknowledgePolls; ++poll) {
        threadSleep(1);
        // An empty write only addresses the device, which does not acknowledge until its write
        // cycle is over. The caller holds the bus meanwhile.
        if (mBus.write(mDeviceAddress, nullptr, 0)) {
            return true;
        }
    }
    logEepromError("EepromInf::writeEepromData(): Page write timeout");
    return false;
}

}  // namespace cal
