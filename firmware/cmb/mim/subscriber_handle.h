// Joins a subscriber and the reactor, neither of which owns the other. A subscriber that leaves only detaches its
// handle; the reactor drops it later, on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "cmb/hostinfra/mutex.h"
#include "cmb/mim/channel.h"

namespace cmb::mim {

class ISubscriber;

class SubscriberHandle {
public:
    class IUnsubscribeNotification {
    public:
        // Runs on the thread that detached the handle.
        virtual void unsubscribeEvent(SubscriberHandle& handle) = 0;

    protected:
        ~IUnsubscribeNotification() = default;
    };

    // While it exists, no other thread can detach the handle.
    class LockedPointer {
    public:
        explicit LockedPointer(SubscriberHandle& handle) : mHandle(handle), mLock(handle.mlock) {}

        explicit operator bool() const { return mHandle.isAttached(); }
        // Throws std::logic_error if the handle is detached.
        ISubscriber* operator->() const;

    private:
        SubscriberHandle& mHandle;
        std::lock_guard<hostinfra::Mutex> mLock;
    };

    explicit SubscriberHandle(ISubscriber& subscriber) : mSubscriber(&subscriber) {}

    [[nodiscard]] bool isAttached() const { return mAttached; }

    // Records a subscription and whom to tell of its end. False if the handle is detached already.
    [[nodiscard]] bool addChannel(const ChannelPtr& channel, IUnsubscribeNotification& notification);

    // The recorded channels that are still alive.
    [[nodiscard]] std::vector<ChannelPtr> channels();

    // For good. Waits for a callback that runs on another thread.
    void detach();

private:
    hostinfra::Mutex mlock{"SubscriberHandle::mlock"};
    ISubscriber* mSubscriber;
    std::atomic<bool> mAttached{true};
    IUnsubscribeNotification* mNotification = nullptr;
    std::vector<std::weak_ptr<MimChannel>> mChannels;
};

}  // namespace cmb::mim
