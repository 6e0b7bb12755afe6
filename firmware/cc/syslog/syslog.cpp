#include "cc/syslog/syslog.h"

#include <algorithm>

#include "cc/syslog/sink.h"
#include "cc/syslog/sink_logger.h"

namespace cc::syslog {

// A place in the logger table. Nobody ever waits for it: the weak reference is replaced only while no reader looks at
// it, and a reader that meets a replacement in progress sees no logger, which is true as the old one is dead.
class Syslog::Entry {
public:
    std::shared_ptr<ILogger> lock() {
        const bool readable = (mUsers.fetch_add(1) & kReplacing) == 0;
        std::shared_ptr<ILogger> logger = readable ? mLogger.lock() : nullptr;
        mUsers.fetch_sub(1);
        return logger;
    }

    bool adoptIfFree(const std::shared_ptr<ILogger>& logger) {
        std::uint32_t nobody = 0;
        if (lock() || !mUsers.compare_exchange_strong(nobody, kReplacing)) {
            return false;
        }
        const bool free = mLogger.expired();
        if (free) {
            mLogger = logger;
        }
        mUsers.fetch_sub(kReplacing);
        return free;
    }

    // A dead logger's reference count lasts as long as the weak reference to it.
    void forgetIfDead() {
        std::uint32_t nobody = 0;
        if (!mUsers.compare_exchange_strong(nobody, kReplacing)) {
            return;
        }
        if (mLogger.expired()) {
            mLogger.reset();
        }
        mUsers.fetch_sub(kReplacing);
    }

private:
    static constexpr std::uint32_t kReplacing = 1U << 31;

    std::atomic<std::uint32_t> mUsers{0};
    std::weak_ptr<ILogger> mLogger;
};

// Otherwise the table would keep something of as many dead loggers as were ever alive at once, and a peer that makes
// the node open many streams, each with loggers of its own, would raise that for good. An entry that a reader holds at
// that moment is cleared when the next logger dies.
struct Syslog::Forget {
    std::shared_ptr<std::vector<Entry>> table;

    void operator()(Logger* logger) const {
        delete logger;
        for (Entry& entry : *table) {
            entry.forgetIfDead();
        }
    }
};

Syslog::Syslog(TimeProvider timeProvider, std::unique_ptr<ISyslogSettings> settings)
    : mLoggers(std::make_shared<std::vector<Entry>>(kMaxLoggers)),
      mSink(std::make_shared<Sink>()),
      mTimeProvider(timeProvider),
      mSettings(std::move(settings)) {
    mSettings->setLogger(getLogger("syslogsettings"));
    mSettings->init();
    mDefaultLogger = getLogger("glob");
    mDefaultLogger->setLevel(kLevelError);
}

Syslog::~Syslog() = default;

std::shared_ptr<ILogger> Syslog::getLogger(const std::string& name) {
    if (auto known = getLoggerOrNull(name)) {
        return known;
    }
    const Level configured = mSettings->getLevel(name);
    std::shared_ptr<ILogger> logger(new Logger(name, mSink, mTimeProvider), Forget{mLoggers});
    logger->setLevel(configured == kLevelUseDefault ? mDefaultLevel.load() : configured);

    if (std::none_of(mLoggers->begin(), mLoggers->end(), [&](Entry& entry) { return entry.adoptIfFree(logger); })) {
        mDefaultLogger->makeLine5() << "MAX LIMIT for no of loggers REACHED!!! '" << name
                                    << "' (out of mem). Will not be accessible!";
        // Its level can never be changed by name, so it says nearly everything.
        logger->setLevel(1);
    }
    return logger;
}

std::shared_ptr<ILogger> Syslog::getLoggerOrNull(const std::string& name) {
    for (Entry& entry : *mLoggers) {
        if (auto logger = entry.lock(); logger && logger->getName() == name) {
            return logger;
        }
    }
    return nullptr;
}

std::shared_ptr<ILogger> Syslog::getLogger() {
    return mDefaultLogger;
}

void Syslog::forEachLogger(const std::function<void(std::shared_ptr<ILogger>)>& visit) {
    for (Entry& entry : *mLoggers) {
        if (auto logger = entry.lock()) {
            visit(std::move(logger));
        }
    }
}

void Syslog::setTimeProvider(TimeProvider provider) {
    mTimeProvider = provider;
    forEachLogger([provider](const auto& logger) { logger->setTimeProvider(provider); });
}

std::shared_ptr<ISyslogReader> Syslog::getReader() {
    return mSink;
}

void Syslog::setLevel(Level level) {
    forEachLogger([level](const auto& logger) { logger->setLevel(level); });
}

bool Syslog::setLevelToLogger(const std::string& name, Level level, bool persist) {
    bool found = false;
    forEachLogger([&](const auto& logger) {
        if (logger->getName() == name) {
            logger->setLevel(level);
            found = true;
        }
    });
    if (found && persist) {
        mSettings->saveLevel(name, level);
    }
    return found;
}

void Syslog::setDefaultLevel(Level level) {
    mDefaultLevel = level;
    mDefaultLogger->setLevel(level);
}

Level Syslog::getConfiguredLevel(const std::string& name) {
    return mSettings->getLevel(name);
}

}  // namespace cc::syslog
