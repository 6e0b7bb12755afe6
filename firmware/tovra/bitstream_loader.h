// Loading the programmable logic, and clearing it again. Every wait has a limit, and each step is reported on the
// console. One task at a time may call these.
#pragma once

#include <cstdint>
#include <functional>

// Resets the programmable logic and configures it with a verified bitstream. False when the logic is not configured
// afterwards.
[[nodiscard]] bool PcapLoadBitstream(std::uint32_t* bitstream, std::uint32_t words);

namespace tovra {

// For the start of an attempt at booting. A design that an earlier attempt put into the logic is cleared: that attempt
// did not start, and a release without a bitstream of its own must not start in another release's logic. The
// first-stage loader's design is kept, since such a release expects it. False when the logic could not be cleared.
[[nodiscard]] bool clearLogicOfEarlierAttempt();

// False from the loader's reset of the logic until it reports DONE: no block of a design is there to answer, and an
// access to one would wait for ever. True before the first reset, with the first-stage loader's design.
[[nodiscard]] bool logicAnswers();

// Runs right before each reset of the logic, so that whatever polls its blocks can stop first. An empty function
// removes it. Set by the task that loads.
void beforeLogicReset(std::function<void()> stop);

}  // namespace tovra
