// The far end of the console's line. It copies the text to standard output, keeps the run's timeline, and ends the
// run when the awaited text has come: at that board time, since a warped clock would be far ahead a moment later.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "sim/board/settings.h"
#include "sim/devices/machine.h"

namespace sim {

class Console {
public:
    Console(Machine& machine, const Settings& settings, std::function<void()> endRun);

    void receive(std::string_view text);
    // One line of the timeline: nanoseconds, source and text, separated by tabs.
    void record(const char* source, const std::string& text);

private:
    void receive(char character);
    void endLine();

    Machine& mMachine;
    std::function<void()> mEndRun;
    Alarm mGrace;
    std::string mAwaited;
    std::string mLatest;
    bool mSeen = false;
    std::string mLine;
    std::ofstream mTimeline;
};

}  // namespace sim
