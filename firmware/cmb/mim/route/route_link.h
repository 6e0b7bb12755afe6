// The lower half of a route: turns messages into frames on a packet stream, and the stream's frames into messages for
// the route manager. Nothing that the stream or the peer does makes it throw; it logs and drops the frame.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cc/shell/shell.h"
#include "cmb/mim/route/incomplete_messages_command.h"
#include "cmb/mim/route/route_context.h"
#include "cmb/streams/pdu_stream.h"

namespace cmb::mim {

class RouteLink {
public:
    // Throws std::invalid_argument if the stream cannot carry the largest frame.
    RouteLink(const RouteContext& context, std::unique_ptr<streams::IAsyncPDUStream> stream,
              std::function<void()> onStreamError);

    // An event if `message` is null.
    void send(std::uint32_t channelId, const IMessage* message);
    void forward(const FrameHeader& header, const ByteRing& frame);

    // Destroys the stream. Nothing is sent or received afterwards.
    void close();
    [[nodiscard]] bool isOpen() const { return mStream != nullptr; }

private:
    template <typename Fill>
    void transmit(const FrameHeader& header, const IMessage* message, Fill fill);
    void logRefused(const FrameHeader& header, const IMessage* message, std::size_t frameSize) const;

    void onRead();
    bool receiveFrame();
    std::unique_ptr<IMessage> decodeMessage(const FrameHeader& header, serialize::InArchive& archive) const;

    const RouteContext& mContext;
    std::unique_ptr<streams::IAsyncPDUStream> mStream;
    // For both directions: what is received is only queued, so a route never sends while it receives.
    ByteRing mFrame = makeByteRing(kMaxFrameSize);
    IncompleteWrites mIncomplete;
    cc::shell::Registration mCommand;
    std::unique_ptr<async::IAsyncTimer> mReadOn;
    std::vector<std::unique_ptr<ISubscriber>> mListeners;
};

}  // namespace cmb::mim
