#include "cal/timer/time.h"

#include "soc/register.h"

namespace cal {
namespace {

// The time unit of the programmable logic.
constexpr std::uint32_t kBase = 0x43C30000;

constexpr soc::Register at(std::uint32_t offset) {
    return soc::Register(kBase + offset);
}

constexpr soc::Field kBlockKind{15, 8};
constexpr soc::Field kVersion{7, 0};
constexpr std::uint32_t kTimeUnitKind = 0x2C;
constexpr std::uint32_t kCounterModulus = 0x10000000;

}  // namespace

Time& Time::instance() {
    static Time time;
    return time;
}

Time::Time() : mIdentity(at(0).read()) {}

bool Time::isAvailable() const {
    return kBlockKind.of(mIdentity) == kTimeUnitKind;
}

std::uint8_t Time::version() const {
    return isAvailable() ? static_cast<std::uint8_t>(kVersion.of(mIdentity)) : 0;
}

void Time::writeRegister4(std::uint32_t value) {
    at(4).write(value);
}

std::uint16_t Time::readRegister4() {
    return static_cast<std::uint16_t>(at(4).read());
}

std::uint32_t Time::readRegister8() {
    return at(8).read();
}

std::uint32_t Time::takeRegister12() {
    const std::uint32_t value = at(12).read();
    at(12).write(0);
    return value;
}

std::uint32_t Time::readRegister16() {
    return at(16).read();
}

std::uint32_t Time::counterModulus() const {
    return kCounterModulus;
}

}  // namespace cal
