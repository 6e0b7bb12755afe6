// A subscriber receives what is shipped on the channels it is subscribed to, always on the reactor thread.
//
// Its owner keeps it alive; destroying it unsubscribes it. Once `unsubscribe` or the destructor has returned, the
// callback is not running and will not run again. A callback may unsubscribe its own subscriber, but to destroy it is
// a fatal error: hand it to `IMim::unsubscribe` instead.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <gsl/util>

#include "cmb/hostinfra/mutex.h"
#include "cmb/mim/channel.h"
#include "cmb/mim/message.h"

namespace cmb::mim {

class SubscriberHandle;

class ISubscriber {
public:
    virtual ~ISubscriber() = default;

    virtual void handleEvent(const MimChannel& channel, const IMessage& message) = 0;
    // A shipment without a message.
    virtual void handleEvent(const MimChannel& channel) = 0;

    virtual std::shared_ptr<SubscriberHandle> getHandle() = 0;

    // From all channels. The subscriber can be subscribed again afterwards.
    virtual void unsubscribe() = 0;
};

class SubscriberBase : public ISubscriber {
public:
    SubscriberBase();

    void handleEvent(const MimChannel& /*channel*/, const IMessage& /*message*/) override {}
    void handleEvent(const MimChannel& /*channel*/) override {}
    std::shared_ptr<SubscriberHandle> getHandle() override;
    void unsubscribe() override;

protected:
    // The first step of the final class's destructor, while the object is still whole.
    void subscriberDestroying();

    [[nodiscard]] auto markBusy() {
        mBusy = true;
        return gsl::finally([this] { mBusy = false; });
    }

private:
    std::atomic<bool> mBusy{false};
    std::shared_ptr<SubscriberHandle> mSubscriberHandle;
    hostinfra::Mutex mSubscriberHandleLock{"SubscriberBase::mSubscriberHandleLock"};
};

// Takes the messages of type `T` and ignores everything else.
template <typename T>
class Subscriber final : public SubscriberBase {
public:
    explicit Subscriber(std::function<void(const T&)> callback) : mCallback(std::move(callback)) {}
    ~Subscriber() override { subscriberDestroying(); }

    using SubscriberBase::handleEvent;

    void handleEvent(const MimChannel& /*channel*/, const IMessage& message) override {
        if (const auto* typed = dynamic_cast<const T*>(&message)) {
            const auto busy = markBusy();
            mCallback(*typed);
        }
    }

private:
    std::function<void(const T&)> mCallback;
};

// Takes the shipments without a message.
template <>
class Subscriber<void> final : public SubscriberBase {
public:
    explicit Subscriber(std::function<void()> callback) : mCallback(std::move(callback)) {}
    ~Subscriber() override { subscriberDestroying(); }

    using SubscriberBase::handleEvent;

    void handleEvent(const MimChannel& /*channel*/) override {
        const auto busy = markBusy();
        mCallback();
    }

private:
    std::function<void()> mCallback;
};

}  // namespace cmb::mim
