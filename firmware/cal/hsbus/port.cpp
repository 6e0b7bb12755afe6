#include "cal/hsbus/port.h"

using namespace cal::hsbus;

namespace {

constexpr std::uint32_t kBase = 0x43C50000;
constexpr std::uint32_t kControl = 0x0C;
constexpr std::uint32_t kStatus0 = 0x10;
constexpr std::uint32_t kStatus1 = 0x14;
constexpr std::uint32_t kParameter = 0x18;

constexpr soc::Field kSpeed{7, 6};
constexpr std::uint32_t kSpeed100 = 0b10;
constexpr std::uint32_t kSpeed200 = 0b11;

bool isPortBlock(std::uint32_t identity) {
    constexpr std::uint32_t kPortId = 0x3A;
    constexpr std::uint32_t kOldestVersion = 10;
    return kIpId.of(identity) == kPortId && kIpVersion.of(identity) >= kOldestVersion;
}

}  // namespace

CalHsBusPort::CalHsBusPort() : Block(kBase, isPortBlock) {
    write(kIrqStatus, 0);
}

CalHsBusPortId_t CalHsBusPort::getNumber() const {
    return isPresent() ? kPortUp : kNoPort;
}

bool CalHsBusPort::getCtrlBit1() const {
    return (read(kControl) & soc::bit(1)) != 0;
}

void CalHsBusPort::setSpeed(Speed speed) {
    modify(kControl, kSpeed.mask(), kSpeed(speed == Speed::Mbit200 ? kSpeed200 : kSpeed100));
}

bool CalHsBusPort::is200Mbit() const {
    return kSpeed.of(read(kControl)) == kSpeed200;
}

void CalHsBusPort::setParam(std::uint32_t value) {
    write(kParameter, value);
}

std::uint32_t CalHsBusPort::getParam() const {
    return read(kParameter);
}

std::uint32_t CalHsBusPort::getStatus0() const {
    return read(kStatus0);
}

std::uint32_t CalHsBusPort::getStatus1() const {
    return read(kStatus1);
}

void CalHsBusPort::setControlBit(unsigned position, bool on) {
    modify(kControl, soc::bit(position), on ? soc::bit(position) : 0);
}

void CalHsBusPort::setEnabled(bool on) {
    setCtrlBit2(on);
    setCtrlBit0(on);
    setCtrlBit4(on);
}
