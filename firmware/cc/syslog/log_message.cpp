/*
 * Reserves a slot's strings once; `reset` empties the text but keeps its room.
 */
#include "cc/syslog/log_message.h"

namespace cc::syslog {

LogMsg::LogMsg() {
    name.reserve(kMaxNameLength);
    text.reserve(kMaxTextLength);
}

void LogMsg::reset() {
    level = kLevelOff;
    text.clear();
    stream.clear();
}

}  // namespace cc::syslog
