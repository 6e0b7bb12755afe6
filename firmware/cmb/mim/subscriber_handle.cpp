#include "cmb/mim/subscriber_handle.h"

#include <stdexcept>
#include <utility>

namespace cmb::mim {

ISubscriber* SubscriberHandle::LockedPointer::operator->() const {
    if (!*this) {
        throw std::logic_error("SubscriberHandle==nullptr");
    }
    return mHandle.mSubscriber;
}

bool SubscriberHandle::addChannel(const ChannelPtr& channel, IUnsubscribeNotification& notification) {
    const std::lock_guard lock(mlock);
    if (!mAttached) {
        return false;
    }
    mNotification = &notification;
    std::erase_if(mChannels, [](const auto& known) { return known.expired(); });
    mChannels.emplace_back(channel);
    return true;
}

std::vector<ChannelPtr> SubscriberHandle::channels() {
    const std::lock_guard lock(mlock);
    std::vector<ChannelPtr> alive;
    for (const auto& known : mChannels) {
        if (ChannelPtr channel = known.lock()) {
            alive.push_back(std::move(channel));
        }
    }
    return alive;
}

void SubscriberHandle::detach() {
    IUnsubscribeNotification* notification = nullptr;
    {
        const std::lock_guard lock(mlock);
        mAttached = false;
        notification = std::exchange(mNotification, nullptr);
    }
    if (notification != nullptr) {
        notification->unsubscribeEvent(*this);
    }
}

}  // namespace cmb::mim
