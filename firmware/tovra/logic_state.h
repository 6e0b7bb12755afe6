// What this start has done to the programmable logic. At power-up it holds the first-stage loader's design, through
// which the main image's fallback mode reaches the HS bus; the first reset of the logic takes that design away until
// the next start. The loader reports each reset and its outcome here, and asks first whether it may reset at all. One
// task at a time may call these.
#pragma once

#include <functional>

namespace tovra {

// False from a reset of the logic until it reports DONE: no block of a design is there to answer, and an access to one
// would wait for ever. True before the first reset, with the first-stage loader's design.
[[nodiscard]] bool logicAnswers();

// True until the first reset of the logic in this start.
[[nodiscard]] bool logicHoldsFirstStageDesign();

// Whether the logic may hold a design, whole or in part, that an attempt at booting loaded: from a reset on, until the
// logic is cleared again.
[[nodiscard]] bool logicHoldsDesignOfAnAttempt();

// Runs right before each reset of the logic, so that whatever polls its blocks can stop first. An empty function
// removes it. Set by the task that loads.
void beforeLogicReset(std::function<void()> stop);

// While it lives, each reset of the logic is first put to `mayReset`; a false answer keeps the logic as it is, and the
// load that asked fails. It is asked before `beforeLogicReset`'s function runs.
class LogicResetCondition {
public:
    explicit LogicResetCondition(std::function<bool()> mayReset);
    LogicResetCondition(const LogicResetCondition&) = delete;
    LogicResetCondition& operator=(const LogicResetCondition&) = delete;
    ~LogicResetCondition();
};

// For the loader, before it resets the logic: false when the condition keeps the logic as it is.
[[nodiscard]] bool logicMayBeReset();
// For the loader, right before it resets the logic: whatever polls the logic stops, and from now on the logic counts
// as holding an attempt's design that does not answer.
void noteLogicReset();
// For the loader: the logic reported DONE after a load.
void noteLogicConfigured();
// For the loader: a reset cleared the logic of an attempt's design, and nothing was loaded since.
void noteLogicCleared();

}  // namespace tovra
