/*
 * Turns I2C transfers into commands for the SecureElementCore and frames its answers for reading.
 * start() decides by the simulated clock whether the chip acknowledges, receive() collects a
 * write, and stop() acts on it by its first byte. An answer is in mOutput at once, but start()
 * acknowledges nothing before mBusyUntil, so the host has to poll until transmit() can hand it
 * out. The watchdog's expiry, too, takes effect only in start().
 */
#include "sim/devices/secure_element.h"

#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr Time kWakeLowTime = 60us;
constexpr Time kWakeDelay = 1500us;
constexpr Time kWatchdogTime = 1300ms;

// The first byte of a write.
constexpr std::uint8_t kRewind = 0x00;
constexpr std::uint8_t kSleep = 0x01;
constexpr std::uint8_t kIdle = 0x02;
constexpr std::uint8_t kCommand = 0x03;

constexpr std::uint8_t kJustWoken = 0x11;
constexpr std::uint8_t kCommunicationError = 0xFF;

constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kCrcSize = 2;
constexpr std::size_t kInputCapacity = 155;

// Takes the bits of each byte lowest first but shifts the remainder left. For 04 11, the start of
// the answer to a wake-up, it gives 0x4333, which respond() sends as 33 43.
unsigned crcOf(std::span<const std::uint8_t> bytes) {
    unsigned crc = 0;
    for (const std::uint8_t byte : bytes) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const bool differs = (byte >> bit & 1U) != crc >> 15;
            crc = (crc << 1 & 0xFFFF) ^ (differs ? 0x8005 : 0);
        }
    }
    return crc;
}

// The first byte counts itself and the CRC too, so the shortest packet has 7 bytes.
bool isWhole(std::span<const std::uint8_t> packet) {
    if (packet.size() < kHeaderSize + kCrcSize || packet[0] != packet.size()) {
        return false;
    }
    const auto crc = packet.last(kCrcSize);
    return crcOf(packet.first(packet.size() - kCrcSize)) == (crc[0] | unsigned{crc[1]} << 8);
}

}  // namespace

bool SecureElement::start(std::uint8_t address, bool reading, Time bitTime) {
    if (mState == State::Awake && mMachine.now() >= mWatchdogExpiry) {
        fallAsleep();
    }
    mByteTime = 9 * bitTime;
    // Only an address byte of eight zeros, sent slowly, keeps the line low for long enough.
    if (mState != State::Awake && address == 0 && !reading && 8 * bitTime >= kWakeLowTime) {
        // At 100 kHz the eight zeros last 80 us and wake it; at 400 kHz they last 20 us and do
        // not.
        mActiveTime += mByteTime;
        wake();
    }
    // A write cut short by another start is dropped here, so stop() never runs it.
    mInput.clear();
    const bool acknowledged = mState == State::Awake && address == kAddress && mMachine.now() >= mBusyUntil;
    // The address of a transfer that it takes part in is a byte that it moves; a poll while it works is not.
    if (acknowledged) {
        mActiveTime += mByteTime;
    }
    return acknowledged;
}

bool SecureElement::receive(std::uint8_t byte) {
    // Lets in 156 bytes: the word address and 155 more.
    if (mInput.size() > kInputCapacity) {
        return false;
    }
    mActiveTime += mByteTime;
    mInput.push_back(byte);
    return true;
}

std::uint8_t SecureElement::transmit() {
    mActiveTime += mByteTime;
    return mOutputPosition < mOutput.size() ? mOutput[mOutputPosition++] : 0xFF;
}

void SecureElement::stop() {
    const SecureElementCore::Bytes written = std::exchange(mInput, {});
    if (written.empty()) {
        return;
    }
    switch (written[0]) {
        case kRewind: mOutputPosition = 0; break;
        case kSleep: fallAsleep(); break;
        case kIdle: mState = State::Idle; break;
        case kCommand: runCommand(std::span(written).subspan(1)); break;
        default: mMachine.report("secure element: reserved word address");
    }
}

void SecureElement::wake() {
    mState = State::Awake;
    mActiveTime += kWakeDelay;
    mBusyUntil = mMachine.now() + kWakeDelay;
    mWatchdogExpiry = mMachine.now() + kWatchdogTime;
    respond({kJustWoken});
}

void SecureElement::fallAsleep() {
    mState = State::Asleep;
    mCore.forgetVolatileState();
}

void SecureElement::runCommand(std::span<const std::uint8_t> packet) {
    if (!isWhole(packet)) {
        respond({kCommunicationError});
        return;
    }
    const auto parameter = static_cast<std::uint16_t>(packet[3] | packet[4] << 8);
    const auto data = packet.subspan(kHeaderSize, packet.size() - kHeaderSize - kCrcSize);
    const SecureElementCore::Result result = mCore.execute({packet[1], packet[2], parameter, data});
    // A hung chip stays busy until the watchdog puts it to sleep; the next wake-up then sets a new
    // mBusyUntil.
    mBusyUntil = hangs ? Time::max() : mMachine.now() + result.duration;
    mActiveTime += result.duration;
    respond(result.payload);
    if (garbledResponses > 0) {
        --garbledResponses;
        // The first payload byte, behind the count. It changes after the CRC was computed, so the
        // host's check fails.
        mOutput[1] ^= 0x01;
    }
}

void SecureElement::respond(const SecureElementCore::Bytes& payload) {
    mOutput = payload;
    mOutput.insert(mOutput.begin(), static_cast<std::uint8_t>(1 + payload.size() + kCrcSize));
    const unsigned crc = crcOf(mOutput);
    mOutput.push_back(static_cast<std::uint8_t>(crc));
    mOutput.push_back(static_cast<std::uint8_t>(crc >> 8));
    mOutputPosition = 0;
}

}  // namespace sim
