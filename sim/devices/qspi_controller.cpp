/*
 * Models the controller's registers and the timing of its FIFOs. Lowering chip select in the
 * configuration fixes the bus clock and selects a chip; each transmit write then exchanges its
 * bytes with that chip at once and queues the answer with the time at which it would have arrived.
 * Status and receive compare those times with the machine's clock, so the one queue mWords serves
 * as both FIFOs: words still to arrive fill the transmit side, arrived ones the receive side.
 * Misuse by the program is reported to the machine.
 */
#include "sim/devices/qspi_controller.h"

#include <algorithm>
#include <string>
#include <utility>

namespace sim {
namespace {

enum Offset : std::uint32_t {
    Config = 0x00,
    Status = 0x04,
    InterruptEnable = 0x08,
    InterruptDisable = 0x0C,
    InterruptMask = 0x10,
    Enable = 0x14,
    Delay = 0x18,
    TransmitWord = 0x1C,
    Receive = 0x20,
    IdleCount = 0x24,
    TransmitThreshold = 0x28,
    ReceiveThreshold = 0x2C,
    WriteProtectPin = 0x30,
    LoopbackDelay = 0x38,
    TransmitOne = 0x80,
    TransmitTwo = 0x84,
    TransmitThree = 0x88,
    LinearConfig = 0xA0,
    ModuleId = 0xFC,
};

constexpr std::uint32_t kSize = 0x1000;
constexpr std::size_t kFifoDepth = 63;

constexpr std::uint32_t kChipSelectHigh = 1 << 10;
// Flash mode, manual start, manual chip select, FIFO width, master: all but manual start must be set.
constexpr std::uint32_t kModeMask = 0x8000C0C1;
// Bit 15 is in the mask but not here, so a configuration with manual start fails the comparison.
constexpr std::uint32_t kSupportedMode = 0x800040C1;

constexpr std::uint32_t kLinearMode = 1U << 31;
constexpr std::uint32_t kTwoMemories = 1 << 30;
constexpr std::uint32_t kSeparateBuses = 1 << 29;
constexpr std::uint32_t kUpperMemory = 1 << 28;

constexpr std::uint32_t kTransmitNotFull = 1 << 2;
constexpr std::uint32_t kTransmitFull = 1 << 3;
constexpr std::uint32_t kReceiveNotEmpty = 1 << 4;
constexpr std::uint32_t kReceiveFull = 1 << 5;

constexpr std::uint32_t kClockControl = 0x14C;
constexpr std::uint32_t kPllHertz = 1'000'000'000;

// The controller's ratings in the Zynq-7000 data sheet (DS187) and technical reference manual (UG585): a reference
// clock of at most 200 MHz, and a bus clock of at most 100 MHz, above 40 MHz only with the feedback clock.
constexpr std::uint32_t kFastestReference = 200'000'000;
constexpr std::uint32_t kFastestBus = 100'000'000;
constexpr std::uint32_t kFastestWithoutFeedback = 40'000'000;
constexpr std::uint32_t kUseFeedbackClock = 1 << 5;

}  // namespace

QspiController::QspiController(Machine& machine) : mMachine(machine) {
    reset();
    machine.map(kBase, kSize, *this);
}

std::uint32_t QspiController::read(std::uint32_t offset) {
    // Handled before the poll flag is cleared, so that status reads with no other access between
    // them are recognised as polling.
    if (offset == Status) {
        return status();
    }
    mLastAccessWasPoll = false;
    switch (offset) {
        case Receive: return receive();
        case Config: return mConfig;
        case Enable: return mEnabled ? 1 : 0;
        case ReceiveThreshold: return mReceiveThreshold;
        case LinearConfig: return mLinearConfig;
        case ModuleId: return 0x01090101;
        case InterruptEnable:
        case InterruptDisable:
        case InterruptMask: return 0;
        default:
            if (const auto plain = mPlainRegisters.find(offset); plain != mPlainRegisters.end()) {
                return plain->second;
            }
            mMachine.reportUnknownRegister("QSPI", offset);
            return 0;
    }
}

void QspiController::write(std::uint32_t offset, std::uint32_t value) {
    mLastAccessWasPoll = false;
    switch (offset) {
        case TransmitWord: return transmit(value, 4);
        case TransmitOne:
        case TransmitTwo:
        // The offset gives the number of bytes: 0x84 is (0x84 - 0x80) / 4 + 1 = 2.
        case TransmitThree: return transmit(value, (offset - TransmitOne) / 4 + 1);
        case Config: return setConfig(value);
        case Enable: mEnabled = (value & 1) != 0; return;
        case ReceiveThreshold: mReceiveThreshold = value; return;
        case LinearConfig: mLinearConfig = value; return;
        case Status:
        case InterruptDisable: return;
        default:
            // Only the offsets that reset lists are plain storage. Looking them up with find keeps
            // an unknown offset from becoming a register.
            if (const auto plain = mPlainRegisters.find(offset); plain != mPlainRegisters.end()) {
                plain->second = value;
                return;
            }
            mMachine.reportUnknownRegister("QSPI", offset);
    }
}

// The chips have no reset pin. One that was selected sees its command cut short, here always so that it is ignored.
void QspiController::reset() {
    mConfig = 0x80020000 | kChipSelectHigh;
    mLinearConfig = 0x03A002EB;
    mReceiveThreshold = 1;
    mEnabled = false;
    mPlainRegisters = {
        {Delay, 0}, {IdleCount, 0xFF}, {TransmitThreshold, 1}, {WriteProtectPin, 1}, {LoopbackDelay, 0x33}};
    // The pointer is dropped without a call to deselect, and the words in flight go with it.
    mSelected = nullptr;
    mClock = 0;
    mWords.clear();
}

void QspiController::setConfig(std::uint32_t config) {
    // The new configuration is stored first, as busClock below reads it. Without an edge of chip
    // select nothing else happens.
    const bool changesSelect = ((std::exchange(mConfig, config) ^ config) & kChipSelectHigh) != 0;
    if (!changesSelect) {
        return;
    }
    if ((config & kChipSelectHigh) == 0) {
        // The clock holds for the whole selection; a divider changed meanwhile counts from the
        // next one.
        mClock = busClock();
        checkClock();
        const bool upper = (mLinearConfig & kTwoMemories) != 0 && (mLinearConfig & kUpperMemory) != 0;
        // With no chip fitted in this place, transfers still run and read 0xFF.
        if ((mSelected = mChips[upper ? 1 : 0]) != nullptr) {
            mSelected->select(mClock);
        }
        return;
    }
    // Words that have arrived but are unread don't matter here; they stay in the queue and can be
    // read after the deselection.
    if (arrivedWords() != mWords.size()) {
        mMachine.report("QSPI: the chip is deselected while bytes are on the wire");
    }
    mClock = 0;
    if (NorChip* chip = std::exchange(mSelected, nullptr)) {
        chip->deselect();
    }
}

std::uint32_t QspiController::referenceClock() {
    const std::uint32_t control = mMachine.systemControl(kClockControl);
    // A control value of 0x501 is running with a divisor of 5, which gives 200 MHz. A divisor of 0
    // counts as stopped.
    const std::uint32_t divisor = control >> 8 & 0x3F;
    const bool running = (control & 1) != 0 && divisor != 0;
    return running ? kPllHertz / divisor : 0;
}

std::uint32_t QspiController::busClock() {
    // The field selects a division by 2 to 256: from 200 MHz, 0 gives 100 MHz and 1 gives 50 MHz.
    return referenceClock() / (2U << (mConfig >> 3 & 7));
}

void QspiController::checkClock() {
    // A stopped clock is not reported here but at the first transfer, which isSetUpForTransfers
    // refuses.
    if (mClock == 0) {
        return;
    }
    const std::uint32_t reference = referenceClock();
    const bool feedback = (mPlainRegisters[LoopbackDelay] & kUseFeedbackClock) != 0;
    if (reference > kFastestReference || mClock > kFastestBus || (mClock > kFastestWithoutFeedback && !feedback)) {
        mMachine.report("QSPI: a bus clock of " + std::to_string(mClock) + " Hz from a reference of " +
                        std::to_string(reference) + " Hz is beyond the controller's rating");
    }
}

bool QspiController::isSetUpForTransfers() const {
    // The clock is nonzero only during a selection, so this also tests that chip select is low. It
    // keeps the division in transmit from dividing by zero as well.
    return mEnabled && mClock != 0 && (mConfig & kModeMask) == kSupportedMode &&
           (mLinearConfig & (kLinearMode | kSeparateBuses)) == 0;
}

void QspiController::transmit(std::uint32_t value, unsigned bytes) {
    if (!isSetUpForTransfers()) {
        return mMachine.report("QSPI: a transfer without enable, clock, chip select or a supported mode");
    }
    // Unread words count too, so a program that sends without reading is stopped at 63 words.
    if (mWords.size() == kFifoDepth) {
        return mMachine.report("QSPI: more words are in flight than the receive FIFO can hold");
    }
    std::uint32_t received = 0;
    std::int64_t cycles = 0;
    for (unsigned i = 0; i < bytes; ++i, value >>= 8) {
        // The width is asked before the exchange, so each byte is timed by the lanes in use as it
        // starts: 8 cycles on one lane, 2 on four.
        cycles += mSelected != nullptr ? 8 / mSelected->lanes() : 8;
        const std::uint32_t in = mSelected != nullptr ? mSelected->exchange(static_cast<std::uint8_t>(value)) : 0xFF;
        // Bytes enter at the top, so a full word ends with its first byte lowest, while a shorter
        // one stays in the upper bytes: 0x11 then 0x22 give 0x22110000.
        received = received >> 8 | in << 24;
    }
    // A word starts when the one before it has left the wire, or now if that is later. This keeps
    // the arrivals in ascending order.
    const Time start = mWords.empty() ? mMachine.now() : std::max(mMachine.now(), mWords.back().arrival);
    // Cycles taken as seconds and divided by the clock in hertz give the duration: 32 cycles at
    // 100 MHz take 320 ns.
    mWords.push_back({received, start + Time(std::chrono::seconds(cycles)) / mClock});
}

std::size_t QspiController::arrivedWords() const {
    // The search relies on the ascending arrivals. A word due exactly now has arrived.
    return std::ranges::upper_bound(mWords, mMachine.now(), {}, &Word::arrival) - mWords.begin();
}

std::uint32_t QspiController::status() {
    // From the second status read in a row the machine is told which arrival the program waits
    // for. This precedes the counting, so that the counts reflect any time that passes in the
    // call.
    if (std::exchange(mLastAccessWasPoll, true) && !mWords.empty()) {
        mMachine.pollingUntil(mWords.front().arrival);
    }
    const std::size_t arrived = arrivedWords();
    const std::size_t waiting = mWords.size() - arrived;
    // With a threshold of 1, the transmit bit is set only when no word is still waiting.
    return (waiting < mPlainRegisters[TransmitThreshold] ? kTransmitNotFull : 0) |
           (waiting == kFifoDepth ? kTransmitFull : 0) | (arrived >= mReceiveThreshold ? kReceiveNotEmpty : 0) |
           (arrived == kFifoDepth ? kReceiveFull : 0);
}

std::uint32_t QspiController::receive() {
    // A word still on the wire counts as absent, and stays queued for a later read.
    if (mWords.empty() || mWords.front().arrival > mMachine.now()) {
        mMachine.report("QSPI: the receive FIFO is read while it is empty");
        return 0;
    }
    const std::uint32_t word = mWords.front().received;
    mWords.pop_front();
    return word;
}

}  // namespace sim
