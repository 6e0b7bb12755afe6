#include "cmb/mim/subscription_table.h"

#include <algorithm>
#include <stdexcept>

namespace cmb::mim {
namespace {

template <typename List>
List takeAll(hostinfra::Mutex& mutex, List& list, std::atomic<bool>& filled) {
    const std::lock_guard lock(mutex);
    filled = false;
    return std::exchange(list, {});
}

}  // namespace

void SubscriptionTable::subscribe(ChannelPtr channel, ISubscriber& subscriber) {
    if (!channel || channel->id() == kNoChannel) {
        throw std::runtime_error("Subscribing with invalid channel");
    }
    mLogger.makeLine0() << "new subscr " << static_cast<const void*>(&subscriber) << " on ch " << channel->id();
    auto handle = subscriber.getHandle();
    {
        const std::lock_guard lock(mPendingSubscribesMutex);
        mPending.emplace_back(std::move(channel), std::move(handle));
        mHasPending = true;
    }
    mWakeReactor();
}

void SubscriptionTable::attachPending(const Visitor& onAttached) {
    for (auto& [channel, handle] : takeAll(mPendingSubscribesMutex, mPending, mHasPending)) {
        if (handle->addChannel(channel, *this)) {
            mTable[channel].push_back(std::move(handle));
            onAttached(channel);
            mLogger.makeLine0() << "subscriber on ch " << static_cast<const void*>(channel.get()) << " inserted";
        }
    }
}

void SubscriptionTable::unsubscribeEvent(SubscriberHandle& handle) {
    const std::vector<ChannelPtr> channels = handle.channels();
    {
        const std::lock_guard lock(mGarbageBinMutex);
        mGarbageBin.insert(mGarbageBin.end(), channels.begin(), channels.end());
        mHasGarbage = true;
    }
    mWakeReactor();
}

void SubscriptionTable::collectGarbage() {
    if (!mHasGarbage) {
        return;
    }
    for (const ChannelPtr& channel : takeAll(mGarbageBinMutex, mGarbageBin, mHasGarbage)) {
        const auto entry = mTable.find(channel);
        if (entry == mTable.end()) {
            continue;
        }
        auto removed = std::erase_if(entry->second, [](const auto& handle) { return !handle->isAttached(); });
        for (; removed > 0; --removed) {
            mLogger.makeLine0() << "Garbage collecting one subscr for ch " << channel->id();
        }
        if (entry->second.empty()) {
            mTable.erase(entry);
        }
    }
}

void SubscriptionTable::detachAll() {
    for (const auto& [channel, handles] : std::exchange(mTable, {})) {
        for (const auto& handle : handles) {
            handle->detach();
        }
    }
}

const SubscriptionTable::Handles* SubscriptionTable::find(const ChannelPtr& channel) const {
    const auto entry = mTable.find(channel);
    return entry == mTable.end() ? nullptr : &entry->second;
}

void SubscriptionTable::forEachChannel(const Visitor& visit) const {
    for (const auto& [channel, handles] : mTable) {
        if (std::any_of(handles.begin(), handles.end(), [](const auto& handle) { return handle->isAttached(); })) {
            visit(channel);
        }
    }
}

}  // namespace cmb::mim
