/*
 * Routes the lines of plain functions to one logger for the whole program, held in an atomic
 * pointer that is null until one is installed. The functions that log load the pointer once and
 * use that copy, so a change by another task cannot slip a null in after the test.
 */
#include "cc/syslog/platform_log.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace {

constexpr std::size_t kFormatBufferSize = 150;

std::atomic<cc::syslog::ILogger*> platformLogger{nullptr};

}  // namespace

void CalSyslogLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    CalSyslogLineV(format, arguments);
    va_end(arguments);
}

void CalSyslogLineV(const char* format, std::va_list arguments) {
    cc::syslog::ILogger* logger = platformLogger;
    if (logger == nullptr) {
        return;
    }
    // Formatting is skipped when the line is dropped. `vsnprintf` cuts the text at 149 characters
    // and terminates it, and the slot then keeps at most 132.
    if (auto line = logger->makeLine2()) {
        std::array<char, kFormatBufferSize> text{};
        std::vsnprintf(text.data(), text.size(), format, arguments);
        line << text.data();
    }
}

namespace cal {

void setPlatformLogger(cc::syslog::ILogger* logger) {
    platformLogger = logger;
}

bool hasPlatformLogger() {
    return platformLogger != nullptr;
}

cc::syslog::LineLogger platformLine(cc::syslog::Level level) {
    cc::syslog::ILogger* logger = platformLogger;
    return logger != nullptr ? logger->makeLine(level) : cc::syslog::LineLogger();
}

void printError(const std::string& text) {
    if (cc::syslog::ILogger* logger = platformLogger) {
        logger->makeLine5() << text;
    } else {
        std::puts(text.c_str());
    }
}

}  // namespace cal
