// The "files" of one direction of a Kermit stream: bounded queues of PDUs, over a lower packet stream.
#pragma once

#include <deque>

#include "cmb/kermit/kermit_io.h"
#include "cmb/streams/pdu_stream.h"

namespace cmb::streams {

class KermitIOAdapter final : public hostinfra::IKermitIO {
public:
    KermitIOAdapter(IPDUStream& stream, std::string name, std::size_t maxQueueSize)
        : mStream(stream), mName(std::move(name)), mMaxQueueSize(maxQueueSize) {}

    void txData(cc::Bytes& bytes) override;
    void rxData(cc::Bytes& bytes) override;
    [[nodiscard]] bool dataAvailable() const override { return mStream.readAvail(); }

    // Refuses to receive a PDU for which the done queue would have no room.
    void openFile(const std::string& name, OpenFileMode mode) override;
    void closeFile(const std::string& name, bool discard) override;
    std::uint32_t fileInfo(const std::string& name, std::time_t& time, bool& binary) override;
    void readFile(const std::string& name, cc::Bytes& content) override;
    // Refuses a PDU that no route could read.
    void writeFile(const std::string& name, const cc::Bytes& bytes) override;
    void success() override;
    void failure(bool retry) override;

    // Drops what waits to be sent and what has arrived of an unfinished transfer: they were the last peer's.
    void forgetPeer();

    // Empties `pdu`, unless the queue is full.
    void pushFile(ByteRing& pdu);
    [[nodiscard]] std::size_t fileCount() const { return mFileQueue.size(); }
    [[nodiscard]] bool isFileQueueFull() const { return fileCount() >= mMaxQueueSize; }

    // Appends the oldest complete PDU. There must be one, and `buffer` must have room for it.
    void popFileData(ByteRing& buffer);
    [[nodiscard]] std::size_t nextDoneSize() const { return doneCount() == 0 ? 0 : mDoneFilesQueue.front().size(); }
    [[nodiscard]] std::size_t doneCount() const { return mDoneFilesQueue.size(); }

private:
    void dropSentFile();

    IPDUStream& mStream;
    std::string mName;
    std::size_t mMaxQueueSize;
    // To send. The first stays whole until its transfer has ended, since it may have to start again.
    std::deque<cc::Bytes> mFileQueue;
    // The files of the running transfer, which count only once its B has come.
    std::deque<cc::Bytes> mArriving;
    std::deque<cc::Bytes> mDoneFilesQueue;
};

}  // namespace cmb::streams
