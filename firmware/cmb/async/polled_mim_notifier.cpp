#include "cmb/async/polled_mim_notifier.h"

namespace cmb::async {

// On local channels: a peer that could ship on one would make a stream report what has not happened, such as an error
// that removes its route.
PolledMimNotifier::PolledMimNotifier(mim::IMim& mim, const std::string& name)
    : mMim(mim), mName(name + ":PolledMimNotifier"), mChannel(mim.allocLocalChannel(mName)) {}

std::unique_ptr<mim::ISubscriber> PolledMimNotifier::setListener(std::function<void()> listener) {
    mim::ChannelPtr channel = mMim.allocLocalChannel(mName);
    auto subscriber = mMim.listen<void>(channel, std::move(listener));
    mChannel.replace(std::move(channel));
    return subscriber;
}

void PolledMimNotifier::raise(std::uint32_t flag) noexcept {
    mFlags |= flag;
    mChannel.tryUse([this](const mim::ChannelPtr& channel) {
        std::uint32_t both = kReady | kRequested;
        if (mFlags.compare_exchange_strong(both, 0)) {
            mMim.wake(channel);
        }
    });
}

}  // namespace cmb::async
