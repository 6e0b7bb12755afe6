/*
 * Simulates how the programmable logic is cleared and loaded, as a state machine that register
 * writes start and the alarm mStep carries on. Software lowers and raises PROG_B in the control
 * register, waits for the clearing to end, and writes four command words, the last of which starts
 * the transfer. enter() sets a state and its end, and advance() runs at that end. The fault given
 * at construction distorts the status or makes one step fail.
 */
#include "sim/devices/device_configuration.h"

#include <openssl/sha.h>

#include <iomanip>
#include <sstream>
#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSize = 0x100;
// The two general-purpose ports from the processors into the logic.
constexpr std::uint32_t kLogicPorts = 0x40000000;
constexpr std::uint32_t kLogicPortsSize = 0x80000000;
constexpr std::uint32_t kControl = 0x00;
constexpr std::uint32_t kInterrupts = 0x0C;
constexpr std::uint32_t kStatus = 0x14;
constexpr std::uint32_t kFirstCommandWord = 0x18;
constexpr std::uint32_t kLastCommandWord = 0x24;
constexpr std::uint32_t kUnlock = 0x34;
constexpr std::uint32_t kMiscControl = 0x80;
constexpr std::uint32_t kWriteCount = 0x88;
constexpr std::uint32_t kReadCount = 0x8C;

constexpr std::uint32_t kSecureBoot = 1U << 7;
constexpr std::uint32_t kFuseKey = 1U << 12;
constexpr std::uint32_t kQuarterRate = 1U << 25;
constexpr std::uint32_t kPcapSelected = 3U << 26;
constexpr std::uint32_t kProgramNot = 1U << 30;
constexpr std::uint32_t kLoopback = 1U << 4;

constexpr std::uint32_t kLogicDone = 1U << 2;
constexpr std::uint32_t kLengthError = 1U << 11;
constexpr std::uint32_t kDmaDone = 1U << 13;
constexpr std::uint32_t kQueueOverflow = 1U << 14;
constexpr std::uint32_t kReadError = 1U << 20;

constexpr std::uint32_t kLevelShifters = 0x900;
constexpr std::uint32_t kTowardsLogic = 0xA;

constexpr Time kClearingTime = 1ms;
constexpr Time kWordTime = 10ns;
constexpr Time kStartUpTime = 20us;

}  // namespace

DeviceConfiguration::DeviceConfiguration(Machine& machine, Fuses fuses, Fault fault)
    : mMachine(machine), mFuses(fuses), mFault(fault), mStep(machine, [this] { advance(); }) {
    machine.map(kBase, kSize, *this);
    // From the fall of PROG_B until DONE, no block of a design is there to answer on the logic's AXI ports.
    machine.guard(
        kLogicPorts, kLogicPortsSize, [this] { return isConfigured(); },
        "the programmable logic, which is being configured,");
}

std::uint32_t DeviceConfiguration::read(std::uint32_t offset) {
    switch (offset) {
        // The fuse bits are added at each read and masked out of each write, so software cannot
        // change them.
        case kControl: return mState.control | (mFuses.secureBoot ? kSecureBoot : 0) | (mFuses.aesKey ? kFuseKey : 0);
        case kInterrupts: return poll(mState.interrupts);
        case kStatus: return poll(status());
        case kMiscControl: return mState.miscControl;
        case kWriteCount: return mState.wordsWritten;
        case kReadCount: return 0;
        default: mMachine.reportUnknownRegister("device configuration", offset); return 0;
    }
}

void DeviceConfiguration::write(std::uint32_t offset, std::uint32_t value) {
    mState.polled = false;
    if (offset >= kFirstCommandWord && offset <= kLastCommandWord) {
        // Offsets 0x18, 0x1C, 0x20 and 0x24 become the indexes 0 to 3: source, destination, source
        // words and destination words. The last one starts the transfer, so the others must be
        // written before it.
        mState.command[(offset - kFirstCommandWord) / 4] = value;
        if (offset == kLastCommandWord) {
            startTransfer();
        }
        return;
    }
    switch (offset) {
        case kControl: setControl(value & ~(kSecureBoot | kFuseKey)); break;
        // Ones clear: with 0x2004 pending, writing 0x2000 leaves 0x4. The count in the status
        // register works alike, from bit 28 up.
        case kInterrupts: mState.interrupts &= ~value; break;
        case kStatus: mState.doneCount &= ~(value >> 28); break;
        case kMiscControl: mState.miscControl = value; break;
        case kUnlock: break;
        default: mMachine.reportUnknownRegister("device configuration", offset);
    }
}

void DeviceConfiguration::reset() {
    // A fresh State is Configured. A step left pending would run advance() on it and turn the
    // logic Empty.
    mState = {};
    mStep.cancel();
}

// Configured logic without faults or fuses and with a count of 1 reads 0x50000010: queue empty,
// the count, and INIT high.
std::uint32_t DeviceConfiguration::status() const {
    const bool clearing = mState.logic == Logic::HeldInReset || mState.logic == Logic::Clearing;
    const bool init = mFault == Fault::InitStuckHigh || (!clearing && mFault != Fault::InitStuckLow);
    const bool queueFull = mFault == Fault::QueueFull;
    const bool queueEmpty = mState.logic != Logic::Loading && !queueFull;
    return std::uint32_t{queueFull} << 31 | std::uint32_t{queueEmpty} << 30 | mState.doneCount << 28 |
           std::uint32_t{init} << 4 | std::uint32_t{mFuses.jtagDisabled} << 1;
}

// The first read after a write or a step just returns. From the second on, software counts as
// waiting, and the machine is told when the pending step ends. The value was taken before that, so
// a change shows only in a later read.
std::uint32_t DeviceConfiguration::poll(std::uint32_t value) {
    if (std::exchange(mState.polled, true) && mStep.isSet()) {
        mMachine.pollingUntil(mStepEnd);
    }
    return value;
}

void DeviceConfiguration::setControl(std::uint32_t value) {
    mState.control = value;
    // PROG_B low resets the logic from any state and abandons a running load. Clearing starts only
    // from HeldInReset, so writing the bit high again leaves configured logic alone.
    if ((value & kProgramNot) == 0) {
        mState.logic = Logic::HeldInReset;
        mStep.cancel();
    } else if (mState.logic == Logic::HeldInReset) {
        enter(Logic::Clearing, kClearingTime);
    }
}

void DeviceConfiguration::startTransfer() {
    const auto [source, destination, sourceWords, destinationWords] = mState.command;
    // Loopback is on after a reset, so software has to clear it in the miscellaneous control
    // register before a transfer gets through.
    const bool pathIsOpen = (mState.control & kPcapSelected) == kPcapSelected &&
                            (mState.miscControl & kLoopback) == 0 &&
                            (mMachine.systemControl(kLevelShifters) & kTowardsLogic) == kTowardsLogic;
    // The first two refusals show as interrupts. The third is only reported, and software that
    // waits for an interrupt gets none.
    if (mState.logic == Logic::Loading) {
        mState.interrupts |= kQueueOverflow;
    } else if (sourceWords != destinationWords) {
        mState.interrupts |= kLengthError;
    } else if (!pathIsOpen || mState.logic != Logic::Empty || destination != 0xFFFFFFFF || (source & 3) != 1) {
        mMachine.report("a PCAP transfer that cannot reach cleared logic");
    } else {
        // A million words take 10 ms, or 40 ms at the quarter rate.
        enter(Logic::Loading, sourceWords * kWordTime * ((mState.control & kQuarterRate) != 0 ? 4 : 1));
    }
}

// Runs when the load time is over, so memory is read as it stands then and not as it was at the
// start. The two low bits of the source address are a mark that startTransfer() checks and are
// masked off here.
void DeviceConfiguration::receiveBitstream() {
    std::vector<std::uint8_t> bytes(std::size_t{mState.command[2]} * 4);
    mMachine.readMemory(mState.command[0] & ~3U, bytes);
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    std::ostringstream text;
    for (const unsigned byte : digest) {
        // The width holds for one output only and is set again for each byte; 10 becomes "0a".
        text << std::hex << std::setw(2) << std::setfill('0') << byte;
    }
    mHash = text.str();
    mMachine.note("bitstream " + mHash);

    mState.wordsWritten += mState.command[2];
    // The count has two bits in the status register, so it stops at 3 and does not spill into the
    // bits above.
    mState.doneCount = std::min(mState.doneCount + 1, 3U);
    mState.interrupts |= kDmaDone;
}

void DeviceConfiguration::enter(Logic logic, Time duration) {
    mState.logic = logic;
    mStepEnd = mMachine.now() + duration;
    mStep.setAt(mStepEnd);
}

void DeviceConfiguration::advance() {
    mState.polled = false;
    if (mState.logic == Logic::Loading && mFault != Fault::DmaError) {
        receiveBitstream();
        enter(Logic::StartingUp, kStartUpTime);
    } else if (mState.logic == Logic::StartingUp && mFault != Fault::NeverDone) {
        mState.logic = Logic::Configured;
        mState.interrupts |= kLogicDone;
    } else {
        mState.interrupts |= mState.logic == Logic::Loading ? kReadError : 0;
        mState.logic = Logic::Empty;
    }
}

}  // namespace sim
