/*
 * Carries messages and failed assertions of the stack to one shared logger. Every entry goes
 * through makeLine, which reads portLogger without a lock; that is why setLogger must not run
 * beside it.
 */
#include "fieldbus/tl/tcpip/port/log_hooks.h"

#include <utility>

#include <arch/cc.h>

namespace fieldbus::tl::tcpip::port {
namespace {

std::shared_ptr<cc::syslog::ILogger> portLogger;

// The two scales run in opposite directions: Error is 1 in LogSeverity but level 5 here, and
// Trace, 8, falls to level 1.
cc::syslog::Level levelOf(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::Error: return 5;
        case LogSeverity::Warning: return 4;
        case LogSeverity::Information: return 2;
        default: return 1;
    }
}

cc::syslog::LineLogger makeLine(LogSeverity severity) {
    return portLogger ? portLogger->makeLine(levelOf(severity)) : cc::syslog::LineLogger();
}

}  // namespace

void setLogger(std::shared_ptr<cc::syslog::ILogger> logger) {
    portLogger = std::move(logger);
}

void WriteLog(LogSeverity severity, const char* text) {
    makeLine(severity) << text;
}

void WriteLog(LogSeverity severity, const std::string& text) {
    makeLine(severity) << text;
}

extern "C" void AssertError(int line, const char* file) {
    makeLine(LogSeverity::Error) << "TCP/IP stack assertion failed, file '" << file << "' line " << line;
}

}  // namespace fieldbus::tl::tcpip::port
