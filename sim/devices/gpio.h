// The GPIO controller: pins 0 to 53 are MIO pins, 54 to 117 lead into the programmable logic.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "sim/devices/machine.h"

namespace sim {

class Gpio final : public Device {
public:
    static constexpr std::uint32_t kBase = 0xE000A000;

    // Maps itself.
    explicit Gpio(Machine& machine);

    // What the board puts on a pin that the controller does not drive. An unconnected pin is pulled high.
    void connectInput(unsigned pin, std::function<bool()> level);
    // Called after each change of what the controller drives.
    void onChange(std::function<void()> listener);
    // Nothing unless the pin is an enabled output.
    [[nodiscard]] std::optional<bool> output(unsigned pin) const;

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    struct Bank {
        std::uint32_t data = 0;
        std::uint32_t direction = 0;
        std::uint32_t outputEnable = 0;
    };

    std::uint32_t* registerAt(std::uint32_t offset);
    [[nodiscard]] std::uint32_t levels(unsigned bank) const;
    void announceChange();

    Machine& mMachine;
    std::array<Bank, 4> mBanks;
    std::map<unsigned, std::function<bool()>> mInputs;
    std::vector<std::function<void()>> mListeners;
};

}  // namespace sim
