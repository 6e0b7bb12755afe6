#include "cmb/kermit/packet_reader.h"

#include "cc/text.h"
#include "cmb/kermit/packet.h"
#include "soc/global_timer.h"

namespace cmb::hostinfra {
namespace {

constexpr std::size_t kDelimiters = 2;
constexpr std::uint8_t kSevenBits = 0x7F;

enum HeaderByte : std::size_t { kLen = 1, kSeq, kType, kLenx1, kLenx2 };

constexpr char kSecondMark[] = "::onReadPacket found second kermit SOH and dropped invalid kermit packet";
constexpr char kSecondEnd[] = "::onReadPacket found second kermit EOM and dropped invalid kermit packet";

// The peer's byte, as a log line may show it.
std::string characterAt(cc::ByteView packet, HeaderByte index) {
    return index < packet.size() ? cc::peerText(packet.subspan(index, 1)) : "?";
}

int numberAt(cc::ByteView packet, HeaderByte index) {
    return index < packet.size() ? unChar(packet[index]) : '?';
}

}  // namespace

KermitPacketReader::KermitPacketReader(std::string name, cc::syslog::ILogger& logger)
    : mName(std::move(name)),
      mLogger(logger),
      mSecondMarks(soc::uptime),
      mSecondEnds(soc::uptime),
      mTooLong(soc::uptime),
      mSeveralInOneRead(soc::uptime) {}

// A stream's reader ends with the stream, when its peer goes or another takes its place, and a flood's last drops
// would otherwise go untold.
KermitPacketReader::~KermitPacketReader() {
    end(mSecondMarks) << kSecondMark;
    end(mSecondEnds) << kSecondEnd;
    end(mTooLong) << "::onReadPacket dropped kermit packets too long";
    end(mSeveralInOneRead) << "::onReadPacket multiple packages in one read";
}

void logDebugOrTrace(cc::syslog::ILogger& logger, const std::string& name, const char* event, cc::ByteView packet) {
    if (logger.getLevel() > 1) {
        return;
    }
    auto line = logger.makeLine(logger.getLevel());
    line << name << event << "(" << packet.size() << ") [len=" << numberAt(packet, kLen)
         << "][seq=" << numberAt(packet, kSeq) << "][type=" << characterAt(packet, kType) << "] ";
    if (numberAt(packet, kLen) == 0) {
        line << "[lenx=" << numberAt(packet, kLenx1) * kLongLengthBase + numberAt(packet, kLenx2) << "]";
    }
    if (logger.getLevel() == 0) {
        for (const std::uint8_t byte : packet.first(std::min(packet.size(), logger.getMaxLineLength()))) {
            line << cc::format(" %02X", byte);
        }
    }
}

std::optional<cc::Bytes> KermitPacketReader::read(IKermitIO& io, bool stripParity) {
    try {
        const std::size_t sizeBefore = mBuffer.size();
        do {
            const std::size_t chunkStart = mBuffer.size();
            io.rxData(mBuffer);
            for (std::size_t i = chunkStart; stripParity && i < mBuffer.size(); ++i) {
                mBuffer[i] &= kSevenBits;
            }
            if (chunkStart < mBuffer.size()) {
                findBoundaries(chunkStart);
            }
        } while (mBuffer.size() - sizeBefore <= kLongestPacket && io.dataAvailable());
    } catch (...) {
        clear();
        throw;
    }
    if (!mComplete) {
        keepIncomplete();
        return std::nullopt;
    }
    auto packet = takeComplete();
    clear();
    return packet;
}

void KermitPacketReader::findBoundaries(std::size_t chunkStart) {
    for (std::size_t i = chunkStart; i < mBuffer.size() && mBuffer[i] == kKermitMark; ++i) {
        if (mMark && *mMark + 1 != i) {
            warn(mSecondMarks) << kSecondMark;
        }
        mMark = i;
    }
    if (!mMark || (mBuffer.back() != kKermitEnd && mBuffer.back() != '\n')) {
        return;
    }
    const std::size_t end = mBuffer.size() - 1;
    if (!mComplete || mComplete->start < *mMark) {
        mComplete = {*mMark, end};
        return;
    }
    warn(mSecondEnds) << kSecondEnd;
    // Unless it is a doubled end character, this is a later packet that has lost its mark.
    if (mBuffer[mComplete->end + 1] != mBuffer.back()) {
        mComplete = {mComplete->end, end};
    }
}

void KermitPacketReader::keepIncomplete() {
    if (!mMark || mBuffer.size() - *mMark > kLongestPacket + kDelimiters) {
        clear();
        return;
    }
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(*mMark));
    mMark = 0;
    logDebugOrTrace(mLogger, mName, "::onReadPacket incomplete = ", mBuffer);
}

std::optional<cc::Bytes> KermitPacketReader::takeComplete() {
    const auto whole = cc::ByteView(mBuffer).subspan(mComplete->start, mComplete->end + 1 - mComplete->start);
    logDebugOrTrace(mLogger, mName, "::onReadPacket complete = ", whole);
    const std::string type = characterAt(whole, kType);
    if (whole.size() != mBuffer.size()) {
        warn(mSeveralInOneRead) << "::onReadPacket multiple packages in one read: choose latest complete '" << type
                                << "' packet";
    }
    if (const std::size_t size = whole.size() - kDelimiters; size > kLongestPacket) {
        warn(mTooLong) << "::onReadPacket dropped kermit '" << type << "' packet size=" << size
                       << " > max packet length=" << kLongestPacket;
        return std::nullopt;
    }
    return cc::Bytes(whole.begin() + 1, whole.end() - 1);
}

void KermitPacketReader::clear() {
    mBuffer.clear();
    mMark.reset();
    mComplete.reset();
}

cc::syslog::DropReport::Line KermitPacketReader::warn(cc::syslog::DropReport& drops) {
    auto line = drops.note(mLogger, cc::syslog::kLevelWarning);
    line << mName;
    return line;
}

cc::syslog::DropReport::Line KermitPacketReader::end(cc::syslog::DropReport& drops) {
    auto line = drops.end(mLogger, cc::syslog::kLevelWarning);
    line << mName;
    return line;
}

}  // namespace cmb::hostinfra
