/*
 * Subscribes a function to a local channel of its own and runs it by shipping on that channel.
 * `reset` moves the subscriber to a new channel, so runs still queued on the old one no longer
 * reach it.
 */
#include "cmb/mim/invoker.h"

#include "cmb/mim/mim_interface.h"

namespace cmb::mim {

Invoker::Invoker(IMim& mim, const std::string& name, std::function<void()> function)
    : mMim(mim),
      mDescription(name + ":InvokerCh"),
      mSubscriber(std::make_unique<Subscriber<void>>(std::move(function))) {
    initialize();
}

void Invoker::invoke() {
    mChannel.tryUse([this](const ChannelPtr& channel) { mMim.ship(channel); });
}

void Invoker::wake() noexcept {
    mChannel.tryUse([this](const ChannelPtr& channel) { mMim.wake(channel); });
}

void Invoker::reset() {
    // Empty after `deleteSubscriber`, and then there is nothing to start again.
    if (mSubscriber) {
        mSubscriber->unsubscribe();
        initialize();
    }
}

void Invoker::deleteSubscriber() {
    mMim.unsubscribe(std::move(mSubscriber));
}

void Invoker::initialize() {
    ChannelPtr channel = mMim.allocLocalChannel(mDescription);
    // Subscribes before the slot shows the channel to other threads, or an early `invoke` could be
    // lost.
    mMim.subscribe(channel, *mSubscriber);
    mChannel.replace(std::move(channel));
}

}  // namespace cmb::mim
