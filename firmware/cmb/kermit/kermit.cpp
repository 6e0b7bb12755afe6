/*
 * Drives one protocol engine: `run` reads a packet, hands it to the engine and acts on the result,
 * while the timer feeds the engine an empty packet when the peer is silent. The engine calls back
 * for output and file work, and `attempt` turns exceptions from these calls into false. When a
 * step fails, `run` throws or, if the peer asks for it, starts sending again. Each end of a
 * transfer goes through `initKermitProtocol`, which wipes the engine's transfer data, so whatever
 * is still needed must be read before it.
 */
#include "cmb/kermit/kermit.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "cc/text.h"

namespace cmb::hostinfra {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeoutUnit = 50ms;
// 12750 ms.
constexpr auto kLongestTimeout = 255 * kTimeoutUnit;
constexpr int kMaxRetries = 10;
constexpr std::size_t kMaxFiles = 9;
// Packets are looked at from LEN on: LEN, sequence, type.
constexpr std::size_t kTypeOffset = 2;

// Indexed by the value of KermitPhase, so the order must match that enumeration.
constexpr std::array kStateTexts{
    "RX_WAIT - Waiting for S packet",
    "RX_FILE - Waiting for F or B packet",
    "RX_ATTR - Waiting for A or D packet",
    "RX_DATA - Waiting for D or Z packet",
    "TX_INIT - Sent S packet",
    "TX_FILE - Sent F packet",
    "TX_ATTR - Sent A packet",
    "TX_DATA - Sent D packet",
    "TX_EOF - Sent Z packet",
    "TX_EOT - Sent B packet",
};

std::string dateText(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    // The sizeof counts the terminator: 17 characters and a zero. A longer text, as from a
    // five-digit year, makes strftime return 0 and the date empty. The time is in UTC.
    std::array<char, sizeof "YYYYMMDD hh:mm:ss"> text{};
    return {text.data(), std::strftime(text.data(), text.size(), "%Y%m%d %H:%M:%S", &parts)};
}

}  // namespace

// The engine and the timer callback both refer to this object, so it must stay at its address. The
// reader uses `*mLogger`, so the logger must not be null and its member must be declared before
// the reader.
Kermit::Kermit(const std::string& name, std::shared_ptr<cc::syslog::ILogger> logger, std::unique_ptr<IKermitIO> io,
               async::IAsyncTimerProvider* timers, std::function<void()> onFailure, std::chrono::milliseconds timeout)
    : mName(name),
      mLogger(std::move(logger)),
      mIo(std::move(io)),
      mReader(name, *mLogger),
      mOnFailure(std::move(onFailure)) {
    if (timers != nullptr) {
        // Scaling and multiplying back gives the same time, 200 ms being 4 units, but refuses a
        // bad one. Without timers the timeout is not checked.
        mTimeout = getTimeoutScaled(timeout) * kTimeoutUnit;
        mTimer = timers->create("KermitTimer", [this] { onTimeout(); });
    }
    initKermitProtocol();
}

int Kermit::getTimeoutScaled(std::chrono::milliseconds timeout) {
    if (timeout < kTimeoutUnit) {
        throw std::invalid_argument(
            cc::concat("Kermit::getTimeout: timeout(", timeout.count(), "ms) min is ", kTimeoutUnit.count(), "ms"));
    }
    if (timeout > kLongestTimeout) {
        throw std::invalid_argument(
            cc::concat("Kermit::getTimeout: timeout(", timeout.count(), "ms) max is ", kLongestTimeout.count(), "ms"));
    }
    // The text names the unit.
    static_assert(kTimeoutUnit == 50ms);
    // 125 ms lies within the limits but is two and a half units, so it is refused.
    if (timeout % kTimeoutUnit != 0ms) {
        throw std::invalid_argument(
            cc::concat("Kermit::getTimeout: timeout(", timeout.count(), "ms) must be divisible by 50"));
    }
    return static_cast<int>(timeout / kTimeoutUnit);
}

std::string Kermit::state() const {
    const auto state = static_cast<std::size_t>(mEngine.state);
    return state < kStateTexts.size() ? kStateTexts[state] : cc::concat("Unknown engine state: ", state);
}

std::string Kermit::what() const {
    return mEngine.isSending() ? "DIR_SEND - Sending" : "DIR_RECEIVE - Receiving";
}

void Kermit::initKermitProtocol() {
    if (mTimer) {
        mTimer->stop();
    }
    mEngine.settings = {};
    kermitInitialise(mEngine);
    // Has to follow `kermitInitialise`, which puts the default parameters back.
    mEngine.parameters.capabilities &= static_cast<std::uint8_t>(~KermitParameters::kAttributePackets);
    mTimeouts = 0;
}

void Kermit::send(const std::vector<std::string>& names) {
    mFailed = false;
    // `onFatalError` passes `mNames` itself. That works because self-assignment keeps the list,
    // which is already cut to nine.
    mNames = names;
    mNames.resize(std::min(names.size(), kMaxFiles));
    if (kermitStartSending(mEngine, mNames) == KermitResult::Error) {
        initKermitProtocol();
        throw std::runtime_error("Kermit error: send()");
    }
}

bool Kermit::run() {
    const auto packet = mIo->dataAvailable() ? onReadPacket() : std::nullopt;
    if (!packet) {
        return isIdle();
    }
    // Both values are read before the engine runs, since it changes them.
    const bool wasIdle = isIdle();
    const std::uint32_t takenBefore = mEngine.packetsTaken;
    KermitResult result = kermitRun(mEngine, *packet);
    const bool restarted = result == KermitResult::Restarted;
    if (restarted) {
        mLogger->makeLine4() << mName << ": S packet with sequence 0 in state " << state()
                             << ": the sender started again, the transfer in progress is dropped";
        // The old transfer is closed and reported as failed first. The same packet then opens the
        // new transfer on a fresh engine.
        endInFailure(false);
        result = kermitRun(mEngine, *packet);
    }
    if (!restarted && mEngine.packetsTaken != takenBefore) {
        ++mPacketsTaken;
    }
    if (result == KermitResult::Error) {
        onFatalError();
    } else if (result == KermitResult::Done) {
        // A repeated B completes nothing.
        if (!wasIdle) {
            mIo->success();
        }
        initKermitProtocol();
    }
    return isIdle();
}

std::optional<cc::Bytes> Kermit::onReadPacket() {
    std::optional<cc::Bytes> packet;
    if (!attempt(": caught exception (RX): ", [&] { packet = mReader.read(*mIo, mEngine.settings.parity); })) {
        throw std::runtime_error("Kermit Read error");
    }
    // Done even if only part of a packet has arrived, so a slow packet does not time out while its
    // bytes keep coming.
    rearmTimer();
    if (packet) {
        logTrouble(*packet, ": ERROR received, what: ", ": NACK received, what: ");
    }
    return packet;
}

void Kermit::onFatalError() {
    // Copied because `endInFailure` resets the engine that holds them. The callback's text is
    // emptied at the same time, so that it cannot turn up in a later failure.
    const std::optional<std::string> peerError = mEngine.peerError;
    const std::optional<std::string> sentError = mEngine.ownError;
    const std::string callbackError = std::exchange(mErrorText, {});
    // What failed: the peer, by its E packet; a file operation, by its exception; or the protocol, by the E packet that
    // the engine sent.
    std::string text;
    if (peerError) {
        text = mName + " received E packet: " + cc::peerText(*peerError);
    } else if (!callbackError.empty()) {
        text = callbackError;
    } else if (sentError) {
        text = mName + " sent E packet: " + *sentError;
    } else {
        text = mName + " failed in state " + state();
    }
    // Only a sender starts again, and only for an E packet whose text begins with '1', like
    // `kOutOfSync`. The direction must be read before the reset.
    const bool startAgain = mEngine.isSending() && peerError && peerError->starts_with(kOutOfSync.front());
    endInFailure(startAgain);
    if (!startAgain) {
        throw std::runtime_error(text);
    }
    mLogger->makeLine5() << mName << ": " << text;
    send(mNames);
}

void Kermit::onTimeout() {
    if (mTimeouts < kMaxRetries) {
        ++mTimeouts;
        mLogger->makeLine4() << mName << ": kermit retry(" << mTimeouts << "), engine state: " << state();
        // No bytes stand for a time-out: a sender repeats its packet, a receiver sends a NAK or
        // gives up with an E packet. Each of these passes through `onSendPacket`, which starts the
        // timer again, so a failure here is only logged. With 200 ms and a silent peer, the
        // eleventh time-out comes after 2.2 s.
        if (kermitRun(mEngine, {}) != KermitResult::Continue) {
            mLogger->makeLine5() << mName << ": kermit retry(" << mTimeouts << " of " << kMaxRetries << ") failed";
        }
        return;
    }
    mLogger->makeLine5() << mName << ": kermit timeout";
    endInFailure(false);
    if (mOnFailure) {
        // Set before the call, so that a `send` from within the callback can clear it again.
        mFailed = true;
        mOnFailure();
    }
}

void Kermit::forgetPeer() {
    mFailed = false;
    endInFailure(false);
}

void Kermit::endInFailure(bool retry) {
    // Closing needs the file name from the engine's progress, so it comes before the reset. A file
    // being written is incomplete and is discarded.
    if (mOpenMode) {
        onCloseFile(mOpenMode == IKermitIO::OpenFileMode::Write);
    }
    // Without a running transfer there is no failure to report.
    if (!isIdle()) {
        mIo->failure(retry);
    }
    initKermitProtocol();
}

// Between transfers nothing is awaited. A timer started by a stray chunk would declare a sound peer dead.
void Kermit::rearmTimer() {
    if (mTimer && !isIdle()) {
        mTimer->start(mTimeout);
    }
}

void Kermit::logTrouble(cc::ByteView packet, const char* error, const char* nak) const {
    // A packet too short to have a type gets the zero value.
    const auto type = packet.size() > kTypeOffset ? PacketType{packet[kTypeOffset]} : PacketType{};
    if (type == PacketType::Error || type == PacketType::Nak) {
        mLogger->makeLine4() << mName << (type == PacketType::Error ? error : nak) << what() << ", state: " << state();
    }
}

// The engine's callbacks must not throw, so failures become false here. Only exceptions derived
// from std::exception are caught.
bool Kermit::attempt(const char* caught, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        mErrorText = error.what();
        mLogger->makeLine5() << mName << caught << mErrorText;
        return false;
    }
}

bool Kermit::onSendPacket(cc::ByteView packet) {
    return attempt(": caught exception (TX): ", [&] {
        // An outgoing packet begins with the mark, which is skipped so that the type is found at
        // the same offset as in a received one.
        logTrouble(packet.subspan(1), ": ERROR transmitted, what: ", ": NACK transmitted, what: ");
        logDebugOrTrace(*mLogger, mName, "::onSendPacket = ", packet);
        // Comes before the write, so that a write that throws is still followed by a time-out.
        rearmTimer();
        // A copy, because `txData` leaves in it what was not sent, while `packet` may be the
        // engine's `lastPacket`, needed whole for a repeat. An incomplete write still counts as
        // success.
        cc::Bytes bytes(packet.begin(), packet.end());
        mIo->txData(bytes);
        if (!bytes.empty()) {
            mLogger->makeLine4() << mName << "::onSendPacket " << bytes.size()
                                 << " bytes not sent! local timeout will trigger retransmit";
        }
    });
}

bool Kermit::onOpenFile(IKermitIO::OpenFileMode mode) {
    return attempt(": caught exception (onOpenFile): ", [&] {
        mIo->openFile(fileName(), mode);
        // Set only after the open has succeeded, so a failed open leaves nothing to close.
        mOpenMode = mode;
    });
}

bool Kermit::onFileInfo(KermitAttributes& attributes) {
    return attempt(": caught exception (onFileInfo): ", [&] {
        std::time_t time = 0;
        attributes.fileSize = mIo->fileInfo(fileName(), time, mEngine.settings.binary);
        attributes.fileDate = dateText(time);
        attributes.binary = mEngine.settings.binary;
    });
}

bool Kermit::onReadFile(cc::Bytes& content) {
    return attempt(": caught exception (onReadFile): ", [&] { mIo->readFile(fileName(), content); });
}

bool Kermit::onWriteFile(const cc::Bytes& bytes) {
    return attempt(": caught exception (onWriteFile): ", [&] { mIo->writeFile(fileName(), bytes); });
}

bool Kermit::onCloseFile(bool discard) {
    // Cleared first, so that `endInFailure` does not close the file a second time if this close
    // throws.
    mOpenMode.reset();
    return attempt(": caught exception (onCloseFile): ", [&] { mIo->closeFile(fileName(), discard); });
}

}  // namespace cmb::hostinfra
