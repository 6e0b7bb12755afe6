// One Kermit engine with its packet reader and its retry timer. For the reactor thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "cmb/async/async_timer.h"
#include "cmb/kermit/engine.h"
#include "cmb/kermit/packet_reader.h"

namespace cmb::hostinfra {

class Kermit final : private IKermitOwner {
public:
    // Without `timers` it never times out and only answers what arrives. `onFailure` may be empty; it is called when a
    // transfer is given up after its eleventh time-out. Throws what `getTimeoutScaled` throws.
    Kermit(const std::string& name, std::shared_ptr<cc::syslog::ILogger> logger, std::unique_ptr<IKermitIO> io,
           async::IAsyncTimerProvider* timers, std::function<void()> onFailure, std::chrono::milliseconds timeout);

    // Starts to send the first nine of these files. Throws std::runtime_error if the first packet cannot be written.
    void send(const std::vector<std::string>& names);

    // Handles at most one packet; true when no transfer is running afterwards. A transfer that fails is dropped, and
    // std::runtime_error says why.
    bool run();

    [[nodiscard]] bool isIdle() const { return mEngine.state == KermitPhase::RX_WAIT; }
    // From giving up until the next `send`.
    [[nodiscard]] bool hasFailed() const { return mFailed; }
    [[nodiscard]] std::string state() const;
    // Counts the peer's packets that moved a transfer on; a Send-Init that starts a transfer again is not one, since a
    // peer that only ever starts could hold a stream without sending anything.
    [[nodiscard]] std::uint32_t packetsTaken() const { return mPacketsTaken; }

    // For a new peer: what runs is dropped, as a failure that is not retried, and the engine waits for a Send-Init.
    void forgetPeer();
    [[nodiscard]] std::string what() const;

    // In units of 50 ms. Throws std::invalid_argument unless that is a whole number from 1 to 255.
    static int getTimeoutScaled(std::chrono::milliseconds timeout);

private:
    bool onSendPacket(cc::ByteView packet) override;
    bool onOpenFile(IKermitIO::OpenFileMode mode) override;
    bool onFileInfo(KermitAttributes& attributes) override;
    bool onReadFile(cc::Bytes& content) override;
    bool onWriteFile(const cc::Bytes& bytes) override;
    bool onCloseFile(bool discard) override;

    void initKermitProtocol();
    std::optional<cc::Bytes> onReadPacket();
    void onFatalError();
    void onTimeout();
    void endInFailure(bool retry);
    void rearmTimer();
    // `error` and `nak` are the lines' texts between the name and `what()`.
    void logTrouble(cc::ByteView packet, const char* error, const char* nak) const;
    // False, and the text kept for `run` to throw, if `action` throws. `caught` follows the name in the line.
    bool attempt(const char* caught, const std::function<void()>& action);

    [[nodiscard]] const std::string& fileName() const { return mEngine.progress.fileName; }

    std::string mName;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::unique_ptr<IKermitIO> mIo;
    KermitState mEngine{*this};
    KermitPacketReader mReader;
    std::vector<std::string> mNames;
    std::optional<IKermitIO::OpenFileMode> mOpenMode;
    std::string mErrorText;

    std::function<void()> mOnFailure;
    std::chrono::milliseconds mTimeout{0};
    // Over a whole transfer, not in a row.
    int mTimeouts = 0;
    bool mFailed = false;
    std::uint32_t mPacketsTaken = 0;
    std::unique_ptr<async::IAsyncTimer> mTimer;
};

}  // namespace cmb::hostinfra
