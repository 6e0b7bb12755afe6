// The consumer's side of the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "cc/syslog/log_message.h"
#include "cc/temporal_notifier.h"

namespace cc::syslog {

class SyslogNotifier;

class ISyslogReader {
public:
    virtual ~ISyslogReader() = default;

    [[nodiscard]] virtual bool hasLine() const = 0;
    // Takes the oldest line; an empty line when there is none.
    virtual LogLine getLine() = 0;
    // The same without allocating, for the fatal stop. Does nothing when there is no line.
    virtual void getLineRaw(const std::function<void(const LogMsg&)>& consume) = 0;
    // The lines that found no free slot since the last call.
    virtual std::uint16_t takeLostLineCount() = 0;
    virtual SyslogNotifier& getNotifier() = 0;
};

class SyslogNotifier final : public ITemporalNotifier {
public:
    explicit SyslogNotifier(const ISyslogReader& reader) : mReader(reader) {}

    // A later consumer may replace the listener once the earlier one has called `disable`.
    void setListener(std::function<void()> listener) override;
    void acknowledge() override;
    void disable() override;

    void DoWakeupCall();

private:
    const ISyslogReader& mReader;
    std::atomic<bool> mWakePending{true};
    std::atomic<bool> mListening{false};
    std::function<void()> mListener;
};

}  // namespace cc::syslog
