#include "cmb/kermit/kermit_io_adapter.h"

#include <stdexcept>

#include "cc/text.h"
#include "cmb/kermit/packet_reader.h"
#include "cmb/mim/route/frame.h"

namespace cmb::streams {
namespace {

ByteRing makeChunk(const IPDUStream& stream) {
    constexpr std::size_t kLongestChunk = 2 * hostinfra::KermitPacketReader::kLongestPacket;
    return makeByteRing(std::min<std::size_t>(stream.mtu(), kLongestChunk));
}

}  // namespace

void KermitIOAdapter::txData(cc::Bytes& bytes) {
    ByteRing chunk = makeChunk(mStream);
    auto next = bytes.begin();
    while (next != bytes.end()) {
        const auto end = next + std::min(bytes.end() - next, static_cast<std::ptrdiff_t>(chunk.capacity()));
        chunk.insert(chunk.end(), next, end);
        mStream.write(chunk);
        if (!chunk.empty()) {
            break;
        }
        next = end;
    }
    bytes.erase(bytes.begin(), next);
}

void KermitIOAdapter::rxData(cc::Bytes& bytes) {
    ByteRing chunk = makeChunk(mStream);
    mStream.read(chunk);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
}

void KermitIOAdapter::openFile(const std::string& /*name*/, OpenFileMode mode) {
    if (mode != OpenFileMode::Write) {
        return;
    }
    if (mArriving.size() + doneCount() >= mMaxQueueSize) {
        throw std::runtime_error(cc::concat(mName, "::openFile - exceeded mFileQueue limit of ", mMaxQueueSize));
    }
    mArriving.emplace_back();
}

void KermitIOAdapter::closeFile(const std::string& /*name*/, bool discard) {
    if (!mArriving.empty() && (discard || mArriving.back().empty())) {
        mArriving.pop_back();
    }
}

std::uint32_t KermitIOAdapter::fileInfo(const std::string& /*name*/, std::time_t& time, bool& binary) {
    time = 0;
    binary = true;
    return mFileQueue.empty() ? 0 : static_cast<std::uint32_t>(mFileQueue.front().size());
}

void KermitIOAdapter::readFile(const std::string& /*name*/, cc::Bytes& content) {
    content = mFileQueue.empty() ? cc::Bytes() : mFileQueue.front();
}

void KermitIOAdapter::writeFile(const std::string& /*name*/, const cc::Bytes& bytes) {
    cc::Bytes& pdu = mArriving.back();
    if (pdu.size() + bytes.size() > mim::kMaxFrameSize) {
        throw std::runtime_error(cc::concat(mName, "::writeFile - exceeded PDU limit of ", mim::kMaxFrameSize));
    }
    pdu.insert(pdu.end(), bytes.begin(), bytes.end());
}

void KermitIOAdapter::success() {
    std::move(mArriving.begin(), mArriving.end(), std::back_inserter(mDoneFilesQueue));
    mArriving.clear();
    dropSentFile();
}

void KermitIOAdapter::failure(bool retry) {
    mArriving.clear();
    if (!retry) {
        dropSentFile();
    }
}

void KermitIOAdapter::forgetPeer() {
    mFileQueue.clear();
    mArriving.clear();
}

void KermitIOAdapter::dropSentFile() {
    if (!mFileQueue.empty()) {
        mFileQueue.pop_front();
    }
}

void KermitIOAdapter::pushFile(ByteRing& pdu) {
    if (!pdu.empty() && !isFileQueueFull()) {
        mFileQueue.emplace_back(pdu.begin(), pdu.end());
        pdu.clear();
    }
}

void KermitIOAdapter::popFileData(ByteRing& buffer) {
    buffer.insert(buffer.end(), mDoneFilesQueue.front().begin(), mDoneFilesQueue.front().end());
    mDoneFilesQueue.pop_front();
}

}  // namespace cmb::streams
