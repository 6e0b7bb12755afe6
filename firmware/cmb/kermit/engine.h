// The Kermit protocol machine. It has no thread, timer or I/O: its owner hands it one packet at a time and is called
// back. After `Done` and after `Error` the owner initialises it again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmb/kermit/attributes.h"
#include "cmb/kermit/kermit_io.h"
#include "cmb/kermit/send_init.h"

namespace cmb::hostinfra {

// `Restarted`: a receiver in the middle of a transfer got a Send-Init with sequence 0, from a sender that has started
// again. Nothing was answered; the owner drops what it has received, initialises the engine and runs the packet again.
enum class KermitResult { Error, Continue, Done, Restarted };

// Named for what the engine waits for (RX) or has sent last (TX).
enum class KermitPhase { RX_WAIT, RX_FILE, RX_ATTR, RX_DATA, TX_INIT, TX_FILE, TX_ATTR, TX_DATA, TX_EOF, TX_EOT };

// None of these throws: false is the failure. The file is the one named in `KermitProgress`.
class IKermitOwner {
public:
    virtual bool onSendPacket(cc::ByteView packet) = 0;
    virtual bool onOpenFile(IKermitIO::OpenFileMode mode) = 0;
    virtual bool onFileInfo(KermitAttributes& attributes) = 0;
    virtual bool onReadFile(cc::Bytes& content) = 0;
    virtual bool onWriteFile(const cc::Bytes& bytes) = 0;
    virtual bool onCloseFile(bool discard) = 0;

protected:
    ~IKermitOwner() = default;
};

struct KermitProgress {
    std::string fileName;
    KermitAttributes attributes;
    std::size_t bytesTransferred = 0;
};

// All that an initialisation forgets.
struct KermitTransfer {
    [[nodiscard]] bool isSending() const { return state >= KermitPhase::TX_INIT; }

    KermitPhase state = KermitPhase::RX_WAIT;
    KermitParameters parameters;
    // Of the next packet for a receiver; of the packet that awaits its acknowledgement for a sender.
    std::uint8_t sequence = 0;
    int retries = 0;
    // Never a NAK: a peer that repeats a packet needs the acknowledgement that it has missed.
    cc::Bytes lastPacket;

    std::vector<std::string> filesToSend;
    // The whole file for a sender; what has not been written yet for a receiver.
    cc::Bytes fileBytes;
    KermitProgress progress;
    // The text of the E packet that ended the transfer: the peer's, or our own.
    std::optional<std::string> peerError;
    std::optional<std::string> ownError;
};

struct KermitState : KermitTransfer {
    explicit KermitState(IKermitOwner& engineOwner) : owner(engineOwner) {}

    IKermitOwner& owner;
    KermitSettings settings;
    // Outlives the transfer, whose last acknowledgement may be lost.
    std::uint8_t lastEndSequence = 0;
    // The peer's packets that moved a transfer on: their check right, in sequence, of a kind that the state takes.
    std::uint32_t packetsTaken = 0;
};

// The E packet with which a receiver asks for the file from its start. Senders look at its first character only.
constexpr std::string_view kOutOfSync = "1 kermit Tx and Rx out of sync";

// The engine is then a receiver that waits for a Send-Init.
void kermitInitialise(KermitState& engine);

// Makes it a sender.
[[nodiscard]] KermitResult kermitStartSending(KermitState& engine, std::vector<std::string> fileNames);

// `bytes` runs from LEN through the check. No bytes stand for a time-out.
[[nodiscard]] KermitResult kermitRun(KermitState& engine, cc::ByteView bytes);

// Tells the peer that the transfer is over. The result is always `Error`.
KermitResult kermitSendError(KermitState& engine, std::string_view text);

}  // namespace cmb::hostinfra
