#include "soc/gpio.h"

#include "soc/cpu.h"

namespace soc {
namespace {

constexpr std::uint32_t kBase = 0xE000A000;
constexpr std::uint32_t kBankStride = 0x40;
constexpr Register kOutput(kBase + 0x040);
constexpr Register kInput(kBase + 0x060);

constexpr Register direction(unsigned bank) {
    return Register(kBase + 0x204 + kBankStride * bank);
}

constexpr Register outputEnable(unsigned bank) {
    return Register(kBase + 0x208 + kBankStride * bank);
}

}  // namespace

void GpioPin::makeInput() const {
    const InterruptMask masked;
    direction(mBank).clearBits(mMask);
}

void GpioPin::makeOutput(bool level) const {
    const InterruptMask masked;
    write(level);
    direction(mBank).setBits(mMask);
    outputEnable(mBank).setBits(mMask);
}

void GpioPin::write(bool level) const {
    const InterruptMask masked;
    kOutput[mBank].modify(mMask, level ? mMask : 0);
}

bool GpioPin::read() const {
    return kInput[mBank].anySet(mMask);
}

}  // namespace soc
