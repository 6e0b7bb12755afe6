// The real logging system, with its lines at hand, for unit and target tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cc/syslog/syslog.h"
#include "soc/global_timer.h"

namespace test {

class Log {
public:
    explicit Log(cc::syslog::Level level = cc::syslog::kLevelInfo)
        : mSyslog(soc::uptime, std::make_unique<cc::syslog::DummySyslogSettings>(level)) {}

    cc::syslog::ISyslog& syslog() { return mSyslog; }

    // The texts of the lines written since the last call. The store holds 200.
    std::vector<std::string> takeLines() {
        std::vector<std::string> lines;
        for (const auto reader = mSyslog.getReader(); reader->hasLine();) {
            lines.push_back(reader->getLine().text);
        }
        return lines;
    }

private:
    cc::syslog::Syslog mSyslog;
};

}  // namespace test
