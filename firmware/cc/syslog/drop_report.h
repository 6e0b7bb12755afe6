// The log lines of drops of one kind, such as the frames of a peer that nothing takes. A peer that sends such frames
// at any rate must not flood the log, nor flush the lines that tell what happened before it:
//
//     if (auto line = mDroppedFrames.note(*mLogger, kLevelWarning)) {
//         line << "dropped frame from FID " << source;
//     }
//
// The first drop after a quiet period is logged at once. Those that follow within the period are only counted, and
// the line of the first drop after it ends with their number. The owner of a report that goes out of use tells those
// that no line has told yet with `end`, or they would be dropped without a word. For one task only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cc/syslog/logger.h"

namespace cc::syslog {

class DropReport {
public:
    // Holds the line, and gives it the count of the drops that it stands for as it is committed.
    class Line {
    public:
        // A closing line stands for the `unlogged` drops alone, and not for one of its own.
        Line(LineLogger line, std::uint32_t unlogged, bool closing = false)
            : mLine(std::move(line)), mUnlogged(unlogged), mClosing(closing) {}
        Line(Line&&) = default;
        Line& operator=(Line&&) = delete;
        ~Line();

        explicit operator bool() const { return static_cast<bool>(mLine); }

        template <typename T>
        Line& operator<<(const T& value) {
            mLine << value;
            return *this;
        }

    private:
        LineLogger mLine;
        std::uint32_t mUnlogged;
        bool mClosing;
    };

    static constexpr std::chrono::milliseconds kPeriod{1000};

    explicit DropReport(TimeProvider clock, std::chrono::milliseconds period = kPeriod)
        : mClock(clock), mPeriod(period) {}

    // Counts one drop. The line for it when one is due, and an empty one, which writes nothing, otherwise.
    [[nodiscard]] Line note(ILogger& logger, Level level);
    // The line of the drops that no line has counted yet, which then ends with "(N more since the last such line, and
    // the count ends here)"; an empty one if there are none. Counts no drop.
    [[nodiscard]] Line end(ILogger& logger, Level level);

    // The same for a line that goes elsewhere, such as straight to the console: counts one drop, and when a line is
    // due, answers how many earlier drops it stands for, which `unloggedText` puts in words.
    [[nodiscard]] std::optional<std::uint32_t> due();
    [[nodiscard]] static std::string unloggedText(std::uint32_t unlogged);
    // As `end` for such a line: the number of drops that no line has counted yet, if there are any, which
    // `closingText` puts in words.
    [[nodiscard]] std::optional<std::uint32_t> ending();
    [[nodiscard]] static std::string closingText(std::uint32_t unlogged);

    // Every drop noted, logged or not.
    [[nodiscard]] std::uint64_t total() const { return mTotal; }

private:
    TimeProvider mClock;
    std::chrono::microseconds mPeriod;
    std::optional<std::chrono::microseconds> mLastLine;
    std::uint32_t mUnlogged = 0;
    std::uint64_t mTotal = 0;
};

}  // namespace cc::syslog
