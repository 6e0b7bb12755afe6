#include "tovra/logic_state.h"

#include <utility>

namespace tovra {
namespace {

enum class Design {
    FirstStageLoaders,
    // Whole or in part.
    OfAnAttempt,
    None,
};

Design gDesign = Design::FirstStageLoaders;
bool gAnswers = true;
std::function<void()> gBeforeReset;
std::function<bool()> gMayReset;

}  // namespace

bool logicAnswers() {
    return gAnswers;
}

bool logicHoldsFirstStageDesign() {
    return gDesign == Design::FirstStageLoaders;
}

bool logicHoldsDesignOfAnAttempt() {
    return gDesign == Design::OfAnAttempt;
}

void beforeLogicReset(std::function<void()> stop) {
    gBeforeReset = std::move(stop);
}

LogicResetCondition::LogicResetCondition(std::function<bool()> mayReset) {
    gMayReset = std::move(mayReset);
}

LogicResetCondition::~LogicResetCondition() {
    gMayReset = nullptr;
}

bool logicMayBeReset() {
    return !gMayReset || gMayReset();
}

void noteLogicReset() {
    if (gBeforeReset) {
        gBeforeReset();
    }
    gAnswers = false;
    gDesign = Design::OfAnAttempt;
}

void noteLogicConfigured() {
    gAnswers = true;
}

void noteLogicCleared() {
    gDesign = Design::None;
}

}  // namespace tovra
