// A follower that sends back whatever reaches its first private FID.
// The PDU "heap" is answered with the bytes in use and the number of allocations so far.
#include <cstdio>
#include <optional>

#include "board/runtime/heap_observer.h"
#include "tests/support/hs_bus_follower.h"
#include "tests/target/support/target_test.h"
#include "tovra/board_identity.h"

namespace {

using namespace cmb;

struct AllocationCounter final : board::HeapObserver {
    void heapProfileAlloc(void* /*block*/) override { ++count; }
    void heapProfileFree(void* /*block*/) override {}

    std::uint32_t count = 0;
} allocations;

class Echo {
public:
    Echo(test::MuxNode& node, std::uint16_t fid)
        : mStream(node.openStream("hsbus7", {.srcFid = fid, .protocol = hostinfra::link::L3ProtocolId_t::Kermit9})),
          mListener(mStream->readNotifier().setListener([this] { answerAll(); })) {
        mStream->readNotifier().request();
    }

private:
    void answerAll() {
        while (mStream->readAvail()) {
            mPdu.clear();
            mStream->read(mPdu);
            if (cc::asText({mPdu.linearize(), mPdu.size()}) == "heap") {
                mPdu.resize(2 * sizeof(std::uint32_t));
                cc::ByteWriter({mPdu.linearize(), mPdu.size()})
                    .le<std::uint32_t>(test::heapInUse())
                    .le(allocations.count);
            }
            mStream->write(mPdu);
        }
        mStream->readNotifier().request();
    }

    ByteRing mPdu = makeByteRing(hostinfra::link::kMaxPayloadSize);
    std::unique_ptr<streams::AsyncHsBusStream> mStream;
    std::unique_ptr<mim::ISubscriber> mListener;
};

}  // namespace

TARGET_TEST(EchoesForEver) {
    tovra::readBoardIdentity();
    loadLocalNodeUid(tovra::boardIdentity().nodeUid);
    board::setHeapObserver(&allocations);
    test::HsBusFollower follower;
    mim::IMim& mim = follower.node.mim();

    std::optional<Echo> echo;
    const mim::ChannelPtr reply = mim.allocChannel("FIDs");
    const auto subscriber = mim.listen<hsnwm::MsgLocalFids>(reply, [&](const hsnwm::MsgLocalFids& message) {
        echo.emplace(follower.node, message.fidRange.first);
        std::printf("%s\n", message.str().c_str());
    });
    mim.ship(follower.node.findNetworkService(), hsnwm::MsgRequestLocalFids::make(reply->id()));
    hostinfra::Semaphore(0, "for ever").wait();
}
