/*
 * Wakes the consumer once for a batch of lines: `mWakePending` swallows further calls until
 * `acknowledge` clears it. It starts out set, so the first wake-up needs an `acknowledge`.
 */
#include "cc/syslog/reader.h"

#include <utility>

namespace cc::syslog {

void SyslogNotifier::setListener(std::function<void()> listener) {
    mListening = false;
    mListener = std::move(listener);
    mListening = true;
}

void SyslogNotifier::acknowledge() {
    // Cleared before the check, so a line committed in between raises its own wake-up.
    mWakePending = false;
    if (mReader.hasLine()) {
        DoWakeupCall();
    }
}

void SyslogNotifier::disable() {
    mListening = false;
}

void SyslogNotifier::DoWakeupCall() {
    if (mWakePending.exchange(true)) {
        return;
    }
    if (mListening) {
        mListener();
    } else {
        mWakePending = false;
    }
}

}  // namespace cc::syslog
