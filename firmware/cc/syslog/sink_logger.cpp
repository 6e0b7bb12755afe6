#include "cc/syslog/sink_logger.h"

#include "cc/syslog/sink.h"

namespace cc::syslog {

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
    slot->level = level;
    slot->name.assign(mName, 0, kMaxNameLength);
    slot->time = mTimeProvider.load()();
    return {*mSink, *slot};
}

}  // namespace cc::syslog
