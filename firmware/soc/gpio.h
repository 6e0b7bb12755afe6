// One general-purpose pin: 0 to 53 are the MIO pins, 54 to 117 lead into the programmable logic. Safe from any task.
#pragma once

#include <cstdint>

#include "soc/register.h"

namespace soc {

class GpioPin {
public:
    constexpr explicit GpioPin(unsigned number)
        : mBank(number < kMioPins ? number / 32 : 2 + (number - kMioPins) / 32),
          mMask(bit((number < kMioPins ? number : number - kMioPins) % 32)) {}

    void makeInput() const;
    // Sets the level first, so that the pin never shows the other one.
    void makeOutput(bool level) const;
    void write(bool level) const;
    [[nodiscard]] bool read() const;

private:
    static constexpr unsigned kMioPins = 54;

    unsigned mBank;
    std::uint32_t mMask;
};

}  // namespace soc
