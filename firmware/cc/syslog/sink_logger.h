// The logger that writes into the store.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cc/syslog/logger.h"

namespace cc::syslog {

// Hands out lines under one fixed name into a store that it shares. The level and the time
// provider are atomic, so they can be changed while other tasks make lines.
class Logger final : public ILogger {
public:
    // `timeProvider` must not be null, as `makeLine` calls it untested.
    Logger(std::string name, std::shared_ptr<Sink> sink, TimeProvider timeProvider);

    [[nodiscard]] Level getLevel() const override { return mLevel; }
    void setLevel(Level level) override { mLevel = level; }
    [[nodiscard]] std::size_t getMaxLineLength() const override { return kMaxTextLength; }
    void setTimeProvider(TimeProvider provider) override { mTimeProvider = provider; }
    [[nodiscard]] const std::string& getName() const override { return mName; }
    LineLogger makeLine(Level level) override;

private:
    std::string mName;
    // Lines hold only a plain pointer to the store, so this share keeps it alive for them.
    std::shared_ptr<Sink> mSink;
    std::atomic<Level> mLevel{kLevelInfo};
    std::atomic<TimeProvider> mTimeProvider;
};

}  // namespace cc::syslog
