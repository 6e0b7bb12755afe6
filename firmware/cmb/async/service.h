// A service is a named component that talks through the middleware. Its owner starts it once and stops it once.
#pragma once

#include <string>
#include <utility>

#include "cmb/mim/mim_interface.h"

namespace cmb::async {

class IService {
public:
    virtual ~IService() = default;

    [[nodiscard]] virtual const std::string& getName() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class ServiceBase : public IService {
public:
    ServiceBase(std::string name, mim::IMim& mim) : mName(std::move(name)), mMim(mim) {}

    [[nodiscard]] const std::string& getName() const override { return mName; }
    void start() override { onStart(); }
    void stop() override { onStop(); }

protected:
    virtual void onStart() = 0;
    virtual void onStop() = 0;

    [[nodiscard]] mim::IMim& getMim() const { return mMim; }

    void subscribe(mim::ChannelPtr channel, std::shared_ptr<mim::ISubscriber> subscriber) {
        mMim.subscribe(std::move(channel), std::move(subscriber));
    }

    mim::ChannelPtr allocChannel(std::string description) { return mMim.allocChannel(std::move(description)); }

    mim::ChannelPtr allocChannel(std::uint32_t id, std::string description) {
        return mMim.allocChannel(id, std::move(description));
    }

    void ship(mim::ChannelPtr channel, std::unique_ptr<mim::IMessage> message) {
        mMim.ship(std::move(channel), std::move(message));
    }

    void ship(mim::ChannelPtr channel) { mMim.ship(std::move(channel)); }

private:
    std::string mName;
    mim::IMim& mMim;
};

}  // namespace cmb::async
