// The part of a packet stream that is the same for the HS-bus streams: a name, a stored state and three notifiers.
#pragma once

#include "cmb/async/polled_mim_notifier.h"
#include "cmb/streams/pdu_stream.h"

namespace cmb::streams {

template <typename Interface = IAsyncPDUStream>
class PolledPduStream : public Interface {
public:
    void setstate(std::ios_base::iostate state) override { mState = state; }
    std::ios_base::iostate rdstate() const override { return mState; }
    void clear(std::ios_base::iostate state) override { mState = state; }

    async::INotifier& readNotifier() override { return mReadNotifier; }
    async::INotifier& writeNotifier() override { return mWriteNotifier; }
    async::INotifier& exceptNotifier() override { return mExceptNotifier; }

protected:
    PolledPduStream(const std::string& name, mim::IMim& mim)
        : mName(name),
          mReadNotifier(mim, name + ":Read"),
          mWriteNotifier(mim, name + ":Write"),
          mExceptNotifier(mim, name + ":Except") {}

    std::string mName;
    async::PolledMimNotifier mReadNotifier;
    async::PolledMimNotifier mWriteNotifier;
    async::PolledMimNotifier mExceptNotifier;

private:
    std::ios_base::iostate mState = std::ios_base::goodbit;
};

}  // namespace cmb::streams
