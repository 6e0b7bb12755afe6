#include "cmb/mim/route/route_link.h"

#include <stdexcept>

#include "cc/text.h"
#include "cmb/hostinfra/diagnostics.h"

namespace cmb::mim {
namespace {

// After so many frames the reactor delivers them before the route reads on. A burst thus waits in the stream instead
// of overflowing the queue, and a peer that never pauses cannot keep the reactor to itself.
constexpr int kFramesInARow = 64;

std::string className(const IMessage& message) {
    return hostinfra::typeName(typeid(message));
}

// Open: the text that follows closes it with ")".
std::string describeSend(const FrameHeader& header, const IMessage* message) {
    std::string text = cc::concat("::sendMessage(ch=", header.channelId);
    if (message != nullptr) {
        text += ", msg=" + className(*message);
    } else if (header.messageId != FrameHeader::kNoMessage) {
        text += cc::concat(", id=", header.messageId);
    }
    return text;
}

// Follows a text that ends in "ch=".
std::string describe(const FrameHeader& header) {
    return cc::concat(header.channelId, ", msgId=", header.messageId);
}

}  // namespace

RouteLink::RouteLink(const RouteContext& context, std::unique_ptr<streams::IAsyncPDUStream> stream,
                     std::function<void()> onStreamError)
    : mContext(context),
      mStream(std::move(stream)),
      mReadOn(context.timers.create(context.name, [this] { mContext.runOwnStep([this] { onRead(); }); })) {
    if (const std::uint32_t mtu = mStream ? mStream->mtu() : 0; mtu < kMaxFrameSize) {
        throw std::invalid_argument(cc::concat("MimRoute(nodeId=", mContext.nodeId, ") stream MTU(", mtu,
                                               ") < mim message max size (", kMaxFrameSize, ")"));
    }
    mListeners.push_back(mStream->readNotifier().setListener([this] { mContext.runOwnStep([this] { onRead(); }); }));
    mListeners.push_back(mStream->writeNotifier().setListener([] {}));
    mListeners.push_back(mStream->exceptNotifier().setListener([this, onStreamError = std::move(onStreamError)] {
        mContext.runOwnStep([&] {
            mContext.log(5) << "failed to deliver message to node: " << mContext.nodeId;
            mStream->exceptNotifier().request();
            onStreamError();
        });
    }));
    if (shellRegistry) {
        mCommand = shellRegistry->registerCommand("mimroutebase list_incomplete_messages",
                                                  std::make_shared<ListIncompleteMessagesCmnd>(mIncomplete));
    }
    mStream->readNotifier().request();
    mStream->exceptNotifier().request();
}

void RouteLink::close() {
    mReadOn->stop();
    for (const auto& listener : mListeners) {
        listener->unsubscribe();
    }
    mCommand = nullptr;
    mStream = nullptr;
}

void RouteLink::send(std::uint32_t channelId, const IMessage* message) {
    transmit(FrameHeader::of(channelId, message), message, [&] { encodeFrame(mFrame, channelId, message); });
}

void RouteLink::forward(const FrameHeader& header, const ByteRing& frame) {
    transmit(header, nullptr, [&] {
        mFrame.clear();
        mFrame.insert(mFrame.end(), frame.begin(), frame.end());
    });
}

template <typename Fill>
void RouteLink::transmit(const FrameHeader& header, const IMessage* message, Fill fill) {
    if (!isOpen()) {
        return;
    }
    try {
        fill();
        const std::size_t frameSize = mFrame.size();
        mStream->write(mFrame);
        if (!mFrame.empty()) {
            logRefused(header, message, frameSize);
            mIncomplete.emplace(mContext.nodeId, header);
        }
    } catch (const std::exception& error) {
        mContext.log(5) << describeSend(header, message) << ") DISCARDED";
        hostinfra::logException(mContext.logger, cc::syslog::kLevelError, error);
    }
}

void RouteLink::logRefused(const FrameHeader& header, const IMessage* message, std::size_t frameSize) const {
    if (message != nullptr) {
        mContext.log(5) << "::sendMessage. Kermit Queue is FULL. Message: ch(" << header.channelId << "), type("
                        << className(*message) << ") DISCARDED";
    } else {
        mContext.log(5) << describeSend(header, nullptr) << ") unable to sent complete msg, sent "
                        << frameSize - mFrame.size() << " of " << frameSize << "bytes";
    }
}

void RouteLink::onRead() {
    for (int frames = 0; frames < kFramesInARow; ++frames) {
        if (!receiveFrame()) {
            mStream->readNotifier().request();
            return;
        }
    }
    mReadOn->start(std::chrono::milliseconds(0));
}

// False when the stream has nothing more.
bool RouteLink::receiveFrame() {
    FrameHeader header;
    try {
        mFrame.clear();
        mStream->read(mFrame);
        if (mFrame.empty()) {
            return false;
        }
        serialize::InputArchiveBin archive(mFrame);
        header = archive.read<FrameHeader>();
        mContext.manager.shipFromRoute(mContext.nodeId, header, mFrame, decodeMessage(header, archive));
    } catch (const std::exception& error) {
        mContext.log(5) << " onRead catch: parseOk = false, ch=" << describe(header) << ", exception: " << error.what();
    } catch (...) {
        mContext.log(5) << " onRead catch: parseOk = false, ch=" << describe(header);
    }
    return true;
}

// Empty for an event, and for a message that this node does not know but may still pass on.
std::unique_ptr<IMessage> RouteLink::decodeMessage(const FrameHeader& header, serialize::InArchive& archive) const {
    if (header.messageId == FrameHeader::kNoMessage) {
        mContext.log(1) << " onRead event on ch=" << header.channelId
                        << " (shipment on channel only without a mim message)";
        return nullptr;
    }
    mContext.log(1) << " onRead MiM msg on ch=" << header.channelId << ", msgId=" << header.messageId;
    try {
        std::unique_ptr<IMessage> message = mContext.factories.create(header.messageId);
        if (!message) {
            mContext.log(5) << " onRead parseOk = false, ch=" << describe(header)
                            << ", factory returned nullptr (message can still be routed)";
            return nullptr;
        }
        archive >> *message;
        if (auto* source = dynamic_cast<RouteMessageSource*>(message.get())) {
            source->receivedFrom = mContext.nodeId;
        }
        return message;
    } catch (const std::logic_error& error) {
        mContext.log(4) << " onRead parseOk = false, ch=" << describe(header)
                        << ", (message can still be routed) exception: " << error.what();
        return nullptr;
    }
}

}  // namespace cmb::mim
