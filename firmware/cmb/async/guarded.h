// For callbacks on the reactor whose failure must not end in the fatal stop, because outside input can cause it.
#pragma once

#include <exception>

#include "cc/syslog/logger.h"

namespace cmb::async {

// Runs `step`, and logs a std::exception after the text `context`.
template <typename Step>
void runGuarded(cc::syslog::ILogger& logger, const char* context, const Step& step) {
    try {
        step();
    } catch (const std::exception& error) {
        logger.makeLine5() << context << error.what();
    }
}

}  // namespace cmb::async
