/*
 * Moves slots in a circle: `acquire` takes one from `mFree`, `commit` puts it into `mFilled`, and
 * `getLineRaw` lends it to the consumer and returns it to `mFree`.
 */
#include "cc/syslog/sink.h"

#include <gsl/util>

namespace cc::syslog {

Sink::Sink() {
    for (LogMsg& slot : mSlots) {
        mFree.push(&slot);
    }
}

LogMsg* Sink::acquire() {
    LogMsg* slot = nullptr;
    if (!mFree.pop(slot)) {
        ++mLostLines;
        return nullptr;
    }
    return slot;
}

void Sink::commit(LogMsg& slot) {
    // Pushed first, so that the reader finds the line when it wakes.
    mFilled.push(&slot);
    mNotifier.DoWakeupCall();
}

bool Sink::hasLine() const {
    return !mFilled.empty();
}

LogLine Sink::getLine() {
    LogLine line;
    getLineRaw([&line](const LogLine& slot) { line = slot; });
    return line;
}

void Sink::getLineRaw(const std::function<void(const LogMsg&)>& consume) {
    LogMsg* slot = nullptr;
    if (!mFilled.pop(slot)) {
        return;
    }
    // Runs even if `consume` throws, or the slot would be lost. The reset must precede the push,
    // as a writer may take the slot at once.
    const auto recycle = gsl::finally([this, slot] {
        slot->reset();
        mFree.push(slot);
    });
    consume(*slot);
}

std::uint16_t Sink::takeLostLineCount() {
    return mLostLines.exchange(0);
}

SyslogNotifier& Sink::getNotifier() {
    return mNotifier;
}

}  // namespace cc::syslog
