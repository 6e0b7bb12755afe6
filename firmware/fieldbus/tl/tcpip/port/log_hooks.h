// Where the stack and its port report trouble. Nothing is written until a logger has been installed.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "cc/syslog/logger.h"

namespace fieldbus::tl::tcpip::port {

enum class LogSeverity { Error = 1, Warning = 2, Information = 4, Trace = 8 };

// Only while the stack is stopped.
void setLogger(std::shared_ptr<cc::syslog::ILogger> logger);

void WriteLog(LogSeverity severity, const char* text);
void WriteLog(LogSeverity severity, const std::string& text);

// Runs the body of a callback from the stack, through whose C frames no exception may pass.
template <typename Result, typename Body>
Result shielded(Result onException, Body body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        WriteLog(LogSeverity::Error, error.what());
        return onException;
    }
}

}  // namespace fieldbus::tl::tcpip::port
