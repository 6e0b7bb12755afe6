// Logging for plain functions, which have no logger of their own.
#pragma once

#include <cstdarg>
#include <string>

#include "cc/syslog/logger.h"

// One line of level 2 on the platform logger; nothing while none is installed.
[[gnu::format(printf, 1, 2)]] void CalSyslogLine(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void CalSyslogLineV(const char* format, std::va_list arguments);

namespace cal {

// The caller keeps the logger alive until it has taken it back by passing null.
void setPlatformLogger(cc::syslog::ILogger* logger);
[[nodiscard]] bool hasPlatformLogger();

// A line on the platform logger, which is dropped while none is installed.
cc::syslog::LineLogger platformLine(cc::syslog::Level level);

// One line of level 5 on the platform logger, or on standard output while none is installed.
void printError(const std::string& text);

}  // namespace cal
