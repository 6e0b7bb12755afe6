// A Kermit stream whose two lower streams are wires with the bus's frame size. Link `cmb_kermit`.
#pragma once

#include "cmb/kermit/async_kermit_stream_factory.h"
#include "cmb/kermit/packet.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"

namespace test {

inline cc::Bytes kermitPacket(char type, int sequence, std::string_view data = {}) {
    using namespace cmb::hostinfra;
    return KermitPacket{static_cast<PacketType>(type), static_cast<std::uint8_t>(sequence), cc::asBytes(data)}.encode(
        CheckType::Crc16, kKermitEnd);
}

struct KermitWires {
    static constexpr std::uint32_t kChunkSize = 120;
    static constexpr std::chrono::milliseconds kTimeout{500};

    std::unique_ptr<cmb::streams::IAsyncPDUStream> open(MimNode& node, unsigned maxQueueSize) {
        return cmb::streams::AsyncKermitStreamFactory::createKermitStream(
            "kermit", node.mim(), rx.open(node.mim(), kChunkSize), tx.open(node.mim(), kChunkSize), maxQueueSize,
            kTimeout, node.logger());
    }

    void joinWith(KermitWires& other) {
        tx.joinWith(other.rx);
        rx.joinWith(other.tx);
    }

    static void sendInChunks(PduWire& wire, cc::ByteView bytes) {
        for (cc::ByteReader reader(bytes); reader.remaining() > 0;) {
            const cc::ByteView chunk = reader.take(std::min<std::size_t>(reader.remaining(), kChunkSize));
            wire.send({chunk.begin(), chunk.end()});
        }
    }

    PduWire rx;
    PduWire tx;
};

// The stream with a user. Declare it after its node.
class KermitEnd : public KermitWires {
public:
    explicit KermitEnd(MimNode& node, unsigned maxQueueSize = 320) : mNode(node) {
        mNode.onReactor([&] {
            stream = open(mNode, maxQueueSize);
            mExceptListener = stream->exceptNotifier().setListener([this] {
                ++failures;
                stream->exceptNotifier().request();
            });
            stream->exceptNotifier().request();
        });
    }

    ~KermitEnd() {
        mNode.onReactor([&] {
            mExceptListener = nullptr;
            stream = nullptr;
        });
    }

    // False if the stream leaves it.
    bool write(cc::ByteView pdu) {
        cmb::ByteRing ring = cmb::makeByteRing(pdu.size());
        ring.insert(ring.end(), pdu.begin(), pdu.end());
        mNode.onReactor([&] { stream->write(ring); });
        return ring.empty();
    }

    std::vector<cc::Bytes> readAll() {
        std::vector<cc::Bytes> pdus;
        mNode.onReactor([&] {
            for (auto ring = cmb::makeByteRing(cmb::mim::kMaxFrameSize); stream->readAvail(); ring.clear()) {
                stream->read(ring);
                pdus.emplace_back(ring.begin(), ring.end());
            }
        });
        return pdus;
    }

    std::unique_ptr<cmb::streams::IAsyncPDUStream> stream;
    std::atomic<int> failures{0};

private:
    MimNode& mNode;
    std::unique_ptr<cmb::mim::ISubscriber> mExceptListener;
};

}  // namespace test
