/*
 * Turns a log call into a filled slot: `makeLine` filters by level before it takes a slot, so a
 * filtered line uses none, and the returned `LineLogger` fills the slot and commits it to the
 * store.
 */
#include "cc/syslog/sink_logger.h"

#include <algorithm>

#include "cc/syslog/sink.h"

namespace cc::syslog {

void LineLogger::endWith(std::string_view ending) {
    static constexpr std::string_view kCut = "...";
    if (mSlot == nullptr) {
        return;
    }
    std::string& text = mSlot->text;
    const std::size_t room = kMaxTextLength - std::min(ending.size(), kMaxTextLength);
    if (text.size() > room) {
        // An ending of 40 characters leaves room for 92: a text of 120 is cut to 89, and the dots
        // bring it to 92. With room for three or fewer, only dots remain.
        text.resize(std::min(text.size(), room > kCut.size() ? room - kCut.size() : 0));
        text.append(kCut.substr(0, std::min(kCut.size(), room - text.size())));
    }
    text.append(ending.substr(0, kMaxTextLength - text.size()));
}

void LineLogger::commit() {
    mSink->commit(*mSlot);
}

Logger::Logger(std::string name, std::shared_ptr<Sink> sink, TimeProvider timeProvider)
    : mName(std::move(name)), mSink(std::move(sink)), mTimeProvider(timeProvider) {}

LineLogger Logger::makeLine(Level level) {
    if (level < mLevel.load(std::memory_order_relaxed)) {
        return {};
    }
    LogMsg* slot = mSink->acquire();
    if (slot == nullptr) {
        return {};
    }
    // The text is already empty, since a slot is reset before it becomes free.
    slot->level = level;
    slot->name.assign(mName, 0, kMaxNameLength);
    slot->time = mTimeProvider.load()();
    return {*mSink, *slot};
}

}  // namespace cc::syslog
