// The writer's side of the log:
//
//     logger->makeLine5() << "link " << port << " is down";
//
// Writing takes no lock and does not allocate, and a line that is filtered out is not formatted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "cc/syslog/log_message.h"

namespace cc::syslog {

class Sink;

// Builds one line, and commits it when it goes out of scope.
class LineLogger {
public:
    LineLogger() = default;
    LineLogger(Sink& sink, LogMsg& slot) : mSink(&sink), mSlot(&slot) {}
    LineLogger(LineLogger&& other) noexcept : mSink(other.mSink), mSlot(std::exchange(other.mSlot, nullptr)) {}
    LineLogger& operator=(LineLogger&&) = delete;

    ~LineLogger() {
        if (mSlot != nullptr) {
            commit();
        }
    }

    // False for a line that is dropped. Test it before computing something costly to print.
    explicit operator bool() const { return mSlot != nullptr; }

    // Ends the line with `ending`, which the line's room never cuts: what was written before it is cut instead, and
    // marked so, to make room.
    void endWith(std::string_view ending);

    template <typename T>
    LineLogger& operator<<(const T& value) {
        if (mSlot != nullptr) {
            mSlot->stream << value;
        }
        return *this;
    }

private:
    void commit();

    Sink* mSink = nullptr;
    LogMsg* mSlot = nullptr;
};

class ILogger {
public:
    virtual ~ILogger() = default;

    [[nodiscard]] virtual Level getLevel() const = 0;
    virtual void setLevel(Level level) = 0;
    [[nodiscard]] virtual std::size_t getMaxLineLength() const = 0;
    virtual void setTimeProvider(TimeProvider provider) = 0;
    [[nodiscard]] virtual const std::string& getName() const = 0;
    virtual LineLogger makeLine(Level level) = 0;

    LineLogger makeLine0() { return makeLine(0); }
    LineLogger makeLine1() { return makeLine(1); }
    LineLogger makeLine2() { return makeLine(2); }
    LineLogger makeLine3() { return makeLine(3); }
    LineLogger makeLine4() { return makeLine(4); }
    LineLogger makeLine5() { return makeLine(5); }
    LineLogger makeLine6() { return makeLine(6); }
    LineLogger makeLine7() { return makeLine(7); }
    LineLogger makeLine8() { return makeLine(8); }
};

class NullLogger final : public ILogger {
public:
    [[nodiscard]] Level getLevel() const override { return kLevelOff; }
    void setLevel(Level /*level*/) override {}
    [[nodiscard]] std::size_t getMaxLineLength() const override { return 0; }
    void setTimeProvider(TimeProvider /*provider*/) override {}
    [[nodiscard]] const std::string& getName() const override { return mName; }
    LineLogger makeLine(Level /*level*/) override { return {}; }

private:
    std::string mName;
};

}  // namespace cc::syslog
