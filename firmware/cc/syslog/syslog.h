// The logging system: hands out named loggers that all write into one store. Any task may call it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cc/syslog/logger.h"
#include "cc/syslog/reader.h"

namespace cc::syslog {

class ISyslogSettings {
public:
    virtual ~ISyslogSettings() = default;

    // kLevelUseDefault when nothing is set for the name.
    virtual Level getLevel(const std::string& name) = 0;
    virtual void saveLevel(const std::string& name, Level level) = 0;
    virtual void setLogger(std::shared_ptr<ILogger> logger) = 0;
    virtual void init() = 0;
};

// One level for every logger, and nothing is stored.
class DummySyslogSettings final : public ISyslogSettings {
public:
    explicit DummySyslogSettings(Level level) : mLevel(level) {}

    Level getLevel(const std::string& /*name*/) override { return mLevel; }
    void saveLevel(const std::string& /*name*/, Level /*level*/) override {}
    void setLogger(std::shared_ptr<ILogger> /*logger*/) override {}
    void init() override {}

private:
    Level mLevel;
};

class ISyslog {
public:
    virtual ~ISyslog() = default;

    // The live logger of that name, or a new one. A logger lives as long as someone holds it.
    virtual std::shared_ptr<ILogger> getLogger(const std::string& name) = 0;
    virtual std::shared_ptr<ILogger> getLoggerOrNull(const std::string& name) = 0;
    // The default logger, "glob".
    virtual std::shared_ptr<ILogger> getLogger() = 0;
    virtual void forEachLogger(const std::function<void(std::shared_ptr<ILogger>)>& visit) = 0;
    virtual void setTimeProvider(TimeProvider provider) = 0;
    virtual std::shared_ptr<ISyslogReader> getReader() = 0;
    // For every live logger.
    virtual void setLevel(Level level) = 0;
    // False when no live logger has that name.
    virtual bool setLevelToLogger(const std::string& name, Level level, bool persist) = 0;
    virtual void setDefaultLevel(Level level) = 0;
    virtual Level getConfiguredLevel(const std::string& name) = 0;
};

class Syslog final : public ISyslog {
public:
    static constexpr std::size_t kMaxLoggers = 500;

    Syslog(TimeProvider timeProvider, std::unique_ptr<ISyslogSettings> settings);
    ~Syslog() override;

    std::shared_ptr<ILogger> getLogger(const std::string& name) override;
    std::shared_ptr<ILogger> getLoggerOrNull(const std::string& name) override;
    std::shared_ptr<ILogger> getLogger() override;
    void forEachLogger(const std::function<void(std::shared_ptr<ILogger>)>& visit) override;
    void setTimeProvider(TimeProvider provider) override;
    std::shared_ptr<ISyslogReader> getReader() override;
    void setLevel(Level level) override;
    bool setLevelToLogger(const std::string& name, Level level, bool persist) override;
    void setDefaultLevel(Level level) override;
    Level getConfiguredLevel(const std::string& name) override;

private:
    class Entry;
    struct Forget;

    // Shared with the loggers, which clear their place as they die.
    std::shared_ptr<std::vector<Entry>> mLoggers;
    std::shared_ptr<Sink> mSink;
    std::atomic<TimeProvider> mTimeProvider;
    std::atomic<Level> mDefaultLevel{kLevelWarning};
    std::unique_ptr<ISyslogSettings> mSettings;
    std::shared_ptr<ILogger> mDefaultLogger;
};

}  // namespace cc::syslog
