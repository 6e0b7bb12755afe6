// The one queue that all traffic passes. Pushing takes no lock and does not allocate; only the reactor pops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cc/bounded_queue.h"
#include "cc/syslog/logger.h"
#include "cmb/mim/shipper.h"

namespace cmb::mim {

class MsgQueue final : public IShipper {
public:
    static constexpr std::uint32_t kCapacity = 512;

    enum class Origin : std::uint8_t {
        Sender,      // for the routes as well as for the local subscribers
        Middleware,  // for the local subscribers only
        Route,       // the same, and not to be trusted
    };

    struct Entry {
        ChannelPtr channel;
        std::unique_ptr<IMessage> message;  // empty for an event
        Origin origin = Origin::Sender;
    };

    explicit MsgQueue(cc::syslog::ILogger& logger);

    // Called after every push, on the pushing thread. Not to be changed while others push.
    void setNotify(std::function<void()> notify) { mNotify = std::move(notify); }

    void ship(ChannelPtr channel, std::unique_ptr<IMessage> message) override;
    void ship(ChannelPtr channel) override;

    // Fails as `ship` does.
    void push(Entry entry);

    // False if the queue is full; `entry` is then left as it was.
    [[nodiscard]] bool tryPush(Entry& entry);

    // Pushes an event, or marks the channel if the queue is full. The reactor then learns from `takeDeferredFlag` that
    // there are marks, and offers each of its channels to `retryDeferred`.
    void wake(const ChannelPtr& channel);
    [[nodiscard]] bool takeDeferredFlag() { return mWakeUpsDeferred && mWakeUpsDeferred.exchange(false); }
    void retryDeferred(const ChannelPtr& channel);

    [[nodiscard]] bool pop(Entry& entry);

    // For the fatal stop: takes the oldest entry out of the queue without freeing anything. Null at the end.
    const Entry* abandonNext();

    [[nodiscard]] std::uint32_t size() const { return mSize; }
    [[nodiscard]] std::uint32_t highWater() const { return mHighWater; }

private:
    [[nodiscard]] bool pushOrDefer(const ChannelPtr& channel);
    [[noreturn]] void throwFull(const MimChannel& channel) const;
    void notify() const;

    cc::syslog::ILogger& mLogger;
    std::vector<Entry> mEntries{kCapacity};
    cc::BoundedQueue<std::uint32_t> mFree{kCapacity};
    cc::BoundedQueue<std::uint32_t> mUsed{kCapacity};
    std::function<void()> mNotify;
    std::atomic<std::uint32_t> mSize{0};
    std::atomic<std::uint32_t> mHighWater{0};
    std::atomic<bool> mWakeUpsDeferred{false};
};

}  // namespace cmb::mim
