#include "sim/devices/gpio.h"

namespace sim {
namespace {

constexpr std::uint32_t kSize = 0x1000;
constexpr std::uint32_t kData = 0x040;
constexpr std::uint32_t kLevels = 0x060;
constexpr std::uint32_t kDirection = 0x204;
constexpr std::uint32_t kOutputEnable = 0x208;
constexpr std::uint32_t kBankStride = 0x40;

constexpr std::array<unsigned, 5> kFirstPinOfBank{0, 32, 54, 86, 118};

}  // namespace

Gpio::Gpio(Machine& machine) : mMachine(machine) {
    machine.map(kBase, kSize, *this);
}

void Gpio::connectInput(unsigned pin, std::function<bool()> level) {
    mInputs[pin] = std::move(level);
}

void Gpio::onChange(std::function<void()> listener) {
    mListeners.push_back(std::move(listener));
}

std::optional<bool> Gpio::output(unsigned pin) const {
    unsigned index = 0;
    while (pin >= kFirstPinOfBank.at(index + 1)) {
        ++index;
    }
    const Bank& bank = mBanks[index];
    const std::uint32_t mask = 1U << (pin - kFirstPinOfBank[index]);
    if ((bank.direction & bank.outputEnable & mask) == 0) {
        return std::nullopt;
    }
    return (bank.data & mask) != 0;
}

std::uint32_t Gpio::levels(unsigned bank) const {
    std::uint32_t word = 0;
    for (unsigned pin = kFirstPinOfBank[bank]; pin < kFirstPinOfBank[bank + 1]; ++pin) {
        const auto input = mInputs.find(pin);
        if (output(pin).value_or(input == mInputs.end() || input->second())) {
            word |= 1U << (pin - kFirstPinOfBank[bank]);
        }
    }
    return word;
}

std::uint32_t* Gpio::registerAt(std::uint32_t offset) {
    for (unsigned index = 0; index < mBanks.size(); ++index) {
        if (offset == kData + 4 * index) {
            return &mBanks[index].data;
        }
        if (offset == kDirection + kBankStride * index) {
            return &mBanks[index].direction;
        }
        if (offset == kOutputEnable + kBankStride * index) {
            return &mBanks[index].outputEnable;
        }
    }
    mMachine.reportUnknownRegister("GPIO", offset);
    return nullptr;
}

std::uint32_t Gpio::read(std::uint32_t offset) {
    if (const std::uint32_t bank = (offset - kLevels) / 4; bank < mBanks.size()) {
        return levels(bank);
    }
    const std::uint32_t* reg = registerAt(offset);
    return reg != nullptr ? *reg : 0;
}

void Gpio::write(std::uint32_t offset, std::uint32_t value) {
    if (std::uint32_t* reg = registerAt(offset)) {
        *reg = value;
        announceChange();
    }
}

void Gpio::reset() {
    mBanks = {};
    announceChange();
}

void Gpio::announceChange() {
    for (const auto& listener : mListeners) {
        listener();
    }
}

}  // namespace sim
