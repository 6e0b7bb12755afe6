// Loading the programmable logic, and clearing it again. Every wait has a limit, and each step is reported on the
// console. What each did to the logic is in `tovra/logic_state.h`. One task at a time may call these.
#pragma once

#include <cstdint>

// Resets the programmable logic and configures it with a verified bitstream. False when the logic is not configured
// afterwards, or when it was not to be reset (`LogicResetCondition`) and is left as it was.
[[nodiscard]] bool PcapLoadBitstream(std::uint32_t* bitstream, std::uint32_t words);

namespace tovra {

// For the start of an attempt at booting. A design that an earlier attempt put into the logic is cleared: that attempt
// did not start, and a release without a bitstream of its own must not start in another release's logic. The
// first-stage loader's design is kept, since such a release expects it. False when the logic could not be cleared.
[[nodiscard]] bool clearLogicOfEarlierAttempt();

}  // namespace tovra
