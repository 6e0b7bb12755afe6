// Plays a host of the storage handler. The input is a list of request bodies, each after its 16-bit length; an empty
// one lets the open transfer time out. Every request must be answered once and in a form that fits a frame, no file may
// be left open, and the key store, which no FPI names, must stay as it is.
#include <cstdlib>

#include "cal/eeprom/eeprom_storage.h"
#include "cmb/serialize/archive_bin.h"
#include "ds/storagehandler/messages.h"
#include "ds/storagehandler/service_factory.h"
#include "fs/wrappers/cal_file.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"
#include "tests/unit/support/i2c_board.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

using namespace ds::storagehandler;

constexpr const char* kKeyStore = "/flash0/keystore/hwkeys.kdb";
constexpr std::uint32_t kBeyondTimeOutMs = 15'100;
constexpr std::size_t kFileHandles = 20;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Built once for all inputs. The EEPROM is copied after it is partitioned, so that each input can
// start from that state. The volumes are made from i2c, which therefore has to be declared before
// them.
struct Board {
    Board() {
        cal::makeControllerEeprom()->createPartitions({2048, 14324});
        formattedEeprom = i2c.cells;
        test::writeFile(kKeyStore, "keys");
        test::writeFile("/flash0/nodes/a/data/values.json", "counted");
        test::writeFile("/tmp/nodes/a/indirect/40001_1.lson", "indirect");
    }

    test::I2cBoard i2c;
    test::MountedVolumes volumes{i2c.machine};
    cc::Bytes formattedEeprom;
};

// Ships one request at a time and blocks until its final answer arrives in onResponse. The
// subscriber and the service are declared last, so they are destroyed first, while the semaphore
// and the counters that an answer touches still exist.
class Host {
public:
    Host() {
        mService->start();
        Request request;
        // The service names the channel for all later requests in its answer to this one, so it
        // has to come first.
        request.functionCode = SERVICE_CHANNEL_REQUEST;
        ask(mManagement, request);
        mServiceChannel = mMim.allocChannel(mAnswer.serviceChannel, "");
    }

    ~Host() {
        mService->stop();
        // A second answer to a request may still be on its way; it has to be counted before the
        // totals are compared.
        test::settle();
        require(mAnswers == mRequests);
    }

    void send(cc::ByteView body) {
        cmb::ByteRing ring = cmb::makeByteRing(body.size());
        ring.insert(ring.end(), body.begin(), body.end());
        cmb::serialize::InputArchiveBin archive(ring);
        Request request;
        try {
            request.load(archive, 0);
        } catch (const std::runtime_error&) {
            // It was never shipped, so no answer is due and mRequests stays as it is.
            return;
        }
        ask(mServiceChannel, request);
    }

private:
    void ask(const cmb::mim::ChannelPtr& channel, Request request) {
        // The input may have filled in another channel, where the answer would miss the subscriber
        // and the wait would not end.
        request.replyCh = mReplies->id();
        ++mRequests;
        mMim.ship(channel, std::make_unique<Request>(std::move(request)));
        mAnswered.wait();
        mNode.log().takeLines();
    }

    void onResponse(const Response& response) {
        require(test::frame(0, std::make_unique<Response>(response)).size() <= cmb::mim::kMaxFrameSize);
        // Progress reports must fit a frame too, but they are not the answer: they neither count
        // nor wake ask().
        if (response.returnCode != RC_PROGRESS_0) {
            ++mAnswers;
            mAnswer = response;
            mAnswered.signal();
        }
    }

    test::MimNode mNode{{.logLevel = 0}};
    cmb::mim::IMim& mMim = mNode.mim();
    cmb::mim::ChannelPtr mManagement = mMim.allocChannel("management");
    cmb::mim::ChannelPtr mReplies = mMim.allocChannel("replies");
    cmb::mim::ChannelPtr mServiceChannel;
    cmb::hostinfra::Semaphore mAnswered{0, "answered"};
    Response mAnswer;
    std::size_t mRequests = 0;
    std::size_t mAnswers = 0;
    std::unique_ptr<cmb::mim::ISubscriber> mSubscriber =
        mMim.listen<Response>(mReplies, [this](const Response& response) { onResponse(response); });
    std::unique_ptr<cmb::async::IService> mService =
        StorageHandlerServiceMinCodeFactory::create(mMim, mNode.log().syslog(), mManagement, mNode.timers(), "storage");
};

// Keeps all the files open at once, so a handle that a transfer never gave back makes one of the
// opens fail.
void requireAllHandlesFree() {
    std::array<cal::fs::CalFile, kFileHandles> files;
    for (cal::fs::CalFile& file : files) {
        file = cal::fs::CalFile(cal::fs::CalPath(kKeyStore), cal::fs::OpenMode::Read);
        require(static_cast<bool>(file));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Board board;
    std::copy(board.formattedEeprom.begin(), board.formattedEeprom.end(), board.i2c.cells.begin());
    Host host;
    for (cc::ByteReader steps({data, size}); steps.remaining() > 0;) {
        const cc::ByteView body = steps.take(steps.le<std::uint16_t>());
        if (!steps.ok()) {
            break;
        }
        if (body.empty()) {
            threadSleep(kBeyondTimeOutMs);
        } else {
            host.send(body);
        }
    }
    // The last request may have left a transfer open. The service still runs here, so the transfer
    // can time out and close its file before the handles are counted.
    threadSleep(kBeyondTimeOutMs);
    requireAllHandlesFree();
    require(test::readFile(kKeyStore) == "keys");
    return 0;
}
