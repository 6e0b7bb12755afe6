// Class names and exception chains for log lines.
#pragma once

#include <exception>
#include <string>
#include <typeinfo>

#include "cc/syslog/logger.h"

namespace cmb::hostinfra {

// The name as it is written in the source; the mangled one if that cannot be had.
std::string typeName(const std::type_info& type);

// One "call stack: " line for `error` and for each exception nested in it, outermost first.
void logException(cc::syslog::ILogger& logger, cc::syslog::Level level, const std::exception& error);

}  // namespace cmb::hostinfra
