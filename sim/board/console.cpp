/*
 * Handles console output one character at a time: it echoes the character, compares the latest
 * ones with the awaited text and collects lines for the timeline. A match does not end the run at
 * once but lets the line finish; if no newline comes within the grace time, the alarm feeds one
 * through the same path.
 */
#include "sim/board/console.h"

#include <cstdio>

namespace sim {
namespace {

// How long the rest of the awaited text's line may take.
constexpr std::chrono::milliseconds kGrace{10};

}  // namespace

Console::Console(Machine& machine, const Settings& settings, std::function<void()> endRun)
    : mMachine(machine),
      mEndRun(std::move(endRun)),
      mGrace(machine, [this] { receive('\n'); }),
      mAwaited(settings.text("/run/until")),
      mTimeline(settings.text("/run/timeline")) {}

void Console::receive(std::string_view text) {
    for (const char character : text) {
        receive(character);
    }
}

void Console::receive(char character) {
    std::putchar(character);
    std::fflush(stdout);

    mLatest += character;
    // Keeps a window as long as the awaited text. With none awaited it stays empty, hence the test
    // for empty below.
    if (mLatest.size() > mAwaited.size()) {
        mLatest.erase(0, 1);
    }
    if (!mAwaited.empty() && mLatest == mAwaited && !mSeen) {
        mGrace.setAfter(kGrace);
        mSeen = true;
    }

    if (character == '\n') {
        endLine();
    } else if (character != '\r') {
        mLine += character;
    }
}

void Console::endLine() {
    record("console", mLine);
    mLine.clear();
    if (mSeen) {
        mEndRun();
    }
}

void Console::record(const char* source, const std::string& text) {
    mTimeline << mMachine.now().count() << '\t' << source << '\t' << text << std::endl;
}

}  // namespace sim
