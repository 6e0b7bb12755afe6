// A notifier that pairs requests with a poller's findings: whichever comes second wakes the listener and clears both.
// Any thread may call it. `request` and `ready` neither block nor throw.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cmb/async/notifier.h"
#include "cmb/mim/channel_slot.h"
#include "cmb/mim/mim_interface.h"

namespace cmb::async {

class PolledMimNotifier final : public INotifier {
public:
    PolledMimNotifier(mim::IMim& mim, const std::string& name);

    [[nodiscard]] std::unique_ptr<mim::ISubscriber> setListener(std::function<void()> listener) override;
    void request() override { raise(kRequested); }
    void ready() { raise(kReady); }

private:
    static constexpr std::uint32_t kReady = 1;
    static constexpr std::uint32_t kRequested = 2;

    void raise(std::uint32_t flag) noexcept;

    mim::IMim& mMim;
    std::string mName;
    mim::ChannelSlot mChannel;
    std::atomic<std::uint32_t> mFlags{0};
};

}  // namespace cmb::async
