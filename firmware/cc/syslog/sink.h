// The store of log lines: a fixed set of slots that pass between writers and the reader through two lock-free queues.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "cc/bounded_queue.h"
#include "cc/syslog/reader.h"

namespace cc::syslog {

class Sink final : public ISyslogReader {
public:
    static constexpr std::uint16_t kSlots = 200;

    Sink();

    // The slot is the caller's until `commit`. Null, and counted as a lost line, when none is free.
    [[nodiscard]] LogMsg* acquire();
    void commit(LogMsg& slot);

    [[nodiscard]] bool hasLine() const override;
    LogLine getLine() override;
    void getLineRaw(const std::function<void(const LogMsg&)>& consume) override;
    std::uint16_t takeLostLineCount() override;
    SyslogNotifier& getNotifier() override;

private:
    std::array<LogMsg, kSlots> mSlots;
    BoundedQueue<LogMsg*> mFree{kSlots};
    BoundedQueue<LogMsg*> mFilled{kSlots};
    std::atomic<std::uint16_t> mLostLines{0};
    SyslogNotifier mNotifier{*this};
};

}  // namespace cc::syslog
