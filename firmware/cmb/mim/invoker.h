// Runs a function on the reactor thread, in order with all other traffic. `IMim::createInvoker` makes one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cmb/mim/channel_slot.h"
#include "cmb/mim/subscriber.h"

namespace cmb::mim {

class IMim;

class IInvoker {
public:
    virtual ~IInvoker() = default;

    // One run for each call, from any thread. Throws if the queue is full.
    virtual void invoke() = 0;

    // At least one run after the call, however full the queue is (see `IMim::wake`).
    virtual void wake() noexcept = 0;

    // Drops the runs that are still queued.
    virtual void reset() = 0;

    // Ends all runs. Only after this may the function destroy its own invoker.
    virtual void deleteSubscriber() = 0;
};

class Invoker final : public IInvoker {
public:
    Invoker(IMim& mim, const std::string& name, std::function<void()> function);

    void invoke() override;
    void wake() noexcept override;
    void reset() override;
    void deleteSubscriber() override;

private:
    void initialize();

    IMim& mMim;
    std::string mDescription;
    ChannelSlot mChannel;
    std::unique_ptr<ISubscriber> mSubscriber;
};

}  // namespace cmb::mim
