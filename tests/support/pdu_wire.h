// The far end of a packet stream, played by a test or joined with another wire. Link `cmb`.
#pragma once

#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <system_error>
#include <vector>

#include "cmb/async/polled_mim_notifier.h"
#include "cmb/mim/route/frame.h"
#include "cmb/streams/pdu_stream.h"

namespace test {

// A route frame. It may be larger than a route would send.
inline cc::Bytes frame(std::uint32_t channel, const std::unique_ptr<cmb::mim::IMessage>& message = nullptr) {
    cmb::ByteRing ring = cmb::makeByteRing(2 * cmb::mim::kMaxFrameSize);
    cmb::mim::encodeFrame(ring, channel, message.get());
    return {ring.begin(), ring.end()};
}

// It must outlive its stream.
class PduWire {
public:
    enum class Writes { Taken, Refused, Failing };

    // The near end, for the code under test.
    std::unique_ptr<cmb::streams::IAsyncPDUStream> open(cmb::mim::IMim& mim,
                                                        std::uint32_t mtu = std::numeric_limits<std::uint32_t>::max()) {
        return std::make_unique<Stream>(*this, mim, mtu);
    }

    // What either stream writes, the other one reads.
    void joinWith(PduWire& other) {
        onWritten = [&other](const cc::Bytes& pdu) { other.send(pdu); };
        other.onWritten = [this](const cc::Bytes& pdu) { send(pdu); };
    }

    void send(cc::Bytes pdu) {
        const std::lock_guard lock(mMutex);
        mInbound.push_back(std::move(pdu));
        if (mStream != nullptr) {
            mStream->readable.ready();
        }
    }

    void raiseError() {
        const std::lock_guard lock(mMutex);
        if (mStream != nullptr) {
            mStream->failed.ready();
        }
    }

    std::vector<cc::Bytes> takeWritten() {
        const std::lock_guard lock(mMutex);
        return std::exchange(mWritten, {});
    }

    [[nodiscard]] bool hasUnread() {
        const std::lock_guard lock(mMutex);
        return !mInbound.empty();
    }

    [[nodiscard]] bool isOpen() {
        const std::lock_guard lock(mMutex);
        return mStream != nullptr;
    }

    std::atomic<Writes> writes{Writes::Taken};
    std::function<void(const cc::Bytes&)> onWritten;
    // How often the code under test said that it heard from the peer, and the peer that the stream gives it.
    std::atomic<unsigned> heard{0};
    std::atomic<std::uint32_t> peer{0};

private:
    struct Stream final : cmb::streams::IAsyncPDUStream {
        Stream(PduWire& farEnd, cmb::mim::IMim& mim, std::uint32_t largestPdu)
            : wire(farEnd), limit(largestPdu), readable(mim, "read"), writable(mim, "write"), failed(mim, "except") {
            const std::lock_guard lock(wire.mMutex);
            wire.mStream = this;
            readable.ready();
        }

        ~Stream() override {
            const std::lock_guard lock(wire.mMutex);
            if (wire.mStream == this) {
                wire.mStream = nullptr;
            }
        }

        void read(cmb::ByteRing& buffer) override {
            const std::lock_guard lock(wire.mMutex);
            if (wire.mInbound.empty()) {
                return;
            }
            const cc::Bytes pdu = std::move(wire.mInbound.front());
            wire.mInbound.pop_front();
            if (pdu.size() > buffer.reserve()) {
                throw cmb::streams::StreamBufException("PDU too large");
            }
            buffer.insert(buffer.end(), pdu.begin(), pdu.end());
        }

        void write(cmb::ByteRing& buffer) override {
            if (wire.writes == Writes::Failing) {
                throw std::system_error(std::make_error_code(std::errc::io_error), "link down");
            }
            if (wire.writes == Writes::Refused) {
                return;
            }
            const cc::Bytes pdu(buffer.begin(), buffer.end());
            buffer.clear();
            if (wire.onWritten) {
                wire.onWritten(pdu);
            }
            const std::lock_guard lock(wire.mMutex);
            wire.mWritten.push_back(pdu);
        }

        [[nodiscard]] bool readAvail() const override { return wire.hasUnread(); }
        [[nodiscard]] bool writeAvail() const override { return wire.writes == Writes::Taken; }
        [[nodiscard]] bool exceptAvail() const override { return false; }
        [[nodiscard]] std::uint32_t mtu() const override { return limit; }
        void notePeerHeard() override { ++wire.heard; }
        [[nodiscard]] std::uint32_t peerNumber() const override { return wire.peer; }
        void setstate(std::ios_base::iostate /*state*/) override {}
        void clear(std::ios_base::iostate /*state*/) override {}
        [[nodiscard]] std::ios_base::iostate rdstate() const override { return std::ios_base::goodbit; }
        cmb::async::INotifier& readNotifier() override { return readable; }
        cmb::async::INotifier& writeNotifier() override { return writable; }
        cmb::async::INotifier& exceptNotifier() override { return failed; }

        PduWire& wire;
        std::uint32_t limit;
        cmb::async::PolledMimNotifier readable;
        cmb::async::PolledMimNotifier writable;
        cmb::async::PolledMimNotifier failed;
    };

    cmb::hostinfra::Mutex mMutex{"PduWire"};
    Stream* mStream = nullptr;
    std::list<cc::Bytes> mInbound;
    std::vector<cc::Bytes> mWritten;
};

}  // namespace test
