// The bridge block: the switch's port towards the processor.
#pragma once

#include <array>

#include "cal/hsbus/block.h"

class CalHsBusBridge : public cal::hsbus::Block {
public:
    using Counters = std::array<std::uint32_t, 9>;

    CalHsBusBridge();

    void readCounters();
    // As `readCounters` last found them, in the order of their registers.
    [[nodiscard]] const Counters& getCounters() const { return mCounters; }

private:
    Counters mCounters{};
};
