/*
 * Models a two-wire bus master at byte level, paced by a single alarm. An accepted write to the
 * address register starts an address phase. Whenever the alarm rings, endPhase() looks at the
 * lines and exchanges a whole byte with the target, and proceed() picks the next byte, a hold or
 * the stop. Software shares the FIFO, the count and the event bits through read() and write(); a
 * held transfer moves on when a control write or a successful FIFO access calls resume(), or when
 * a new address replaces it.
 */
#include "sim/devices/i2c_controller.h"

namespace sim {
namespace {

constexpr std::uint32_t kBase = 0xE0004000;
constexpr std::uint32_t kSize = 0x1000;
constexpr std::uint32_t kSystemResetControl = 0x224;

enum Offset : std::uint32_t {
    kControl = 0x00,
    kStatus = 0x04,
    kAddress = 0x08,
    kData = 0x0C,
    kInterruptStatus = 0x10,
    kTransferSize = 0x14,
    kSlaveMonitorPause = 0x18,
    kTimeOut = 0x1C,
    kInterruptDisable = 0x28,
};

enum Control : std::uint32_t {
    kReceiver = 0x01,
    kMaster = 0x02,
    kNormalAddress = 0x04,
    kAcknowledgeEnable = 0x08,
    kHold = 0x10,
    kSlaveMonitor = 0x20,
    kClearFifo = 0x40,
};

enum StatusBit : std::uint32_t { kReceiveValid = 0x20, kTransmitValid = 0x40, kBusActive = 0x100 };

enum Event : std::uint32_t {
    kComplete = 0x001,
    kNack = 0x004,
    kTimedOut = 0x008,
    kReceiveOverflow = 0x020,
    kTransmitOverflow = 0x040,
    kReceiveUnderflow = 0x080,
    kArbitrationLost = 0x200,
};

constexpr std::size_t kFifoDepth = 16;
constexpr std::int64_t kInputHz = 108'333'333;
constexpr std::int64_t kClocksPerBit = 22;
// With the acknowledge bit.
constexpr unsigned kBitsPerByte = 9;
// A driver's loop looks at two registers, and takes one more look after its condition came true.
constexpr unsigned kPollsThatMakeAWait = 4;

}  // namespace

I2cController::I2cController(Machine& machine, Gpio& gpio, unsigned number)
    : mMachine(machine), mNumber(number), mBus(gpio, number), mPhaseAlarm(machine, [this] { endPhase(); }) {
    machine.map(kBase + number * kSize, kSize, *this);
    // The listener holds a bare pointer to this object, so the controller has to outlive the last
    // system control write. While the reset bit stays set, each such write resets it again.
    machine.onSystemControlWrite([this] {
        if (isHeldInReset()) {
            reset();
        }
    });
}

void I2cController::reset() {
    // An alarm left running could call endPhase() on the cleared state, where an idle phase falls
    // through to exchangeByte() with a null target.
    mPhaseAlarm.cancel();
    mState = {};
}

bool I2cController::isHeldInReset() {
    return (mMachine.systemControl(kSystemResetControl) >> mNumber & 1) != 0;
}

Time I2cController::bitTime() const {
    // Both divider fields count from zero. Control 0x8F00 has 2 in bits 14-15 and 15 in bits 8-13,
    // so the divisor is 3 * 16 = 48 and a bit takes 22 * 48 = 1056 input clocks, or 9747 ns.
    const std::int64_t divisor = ((mState.control >> 14 & 0x3) + 1) * ((mState.control >> 8 & 0x3F) + 1);
    return Time(std::chrono::seconds(kClocksPerBit * divisor)) / kInputHz;
}

std::uint32_t I2cController::status() const {
    std::uint32_t bits = 0;
    if (!mState.fifo.empty()) {
        bits |= (mState.control & kReceiver) != 0 ? kReceiveValid : kTransmitValid;
    }
    if (mState.phase != Phase::Idle || !mBus.sda() || !mBus.scl()) {
        bits |= kBusActive;
    }
    return bits;
}

std::uint32_t I2cController::polled(std::uint32_t value) {
    // Accepted writes, FIFO reads and the end of a phase set the count back to zero, so the fourth
    // poll in a row without one of these announces a wait. With no phase running there is no end
    // to jump to.
    if (++mPollsSinceChange >= kPollsThatMakeAWait && mPhaseAlarm.isSet() && mBus.scl()) {
        mMachine.pollingUntil(mPhaseEnd);
    }
    return value;
}

std::uint32_t I2cController::read(std::uint32_t offset) {
    switch (offset) {
        case kControl: return mState.control;
        case kStatus: return polled(status());
        case kAddress: return mState.address;
        case kData: return popFifo();
        case kInterruptStatus: return polled(mState.events);
        case kTransferSize:
            return polled((mState.control & kReceiver) != 0 ? mState.bytesToReceive
                                                            : static_cast<std::uint32_t>(mState.fifo.size()));
        case kSlaveMonitorPause: return mState.slaveMonitorPause;
        case kTimeOut: return mState.timeOut;
        default: mMachine.reportUnknownRegister("I2C", offset); return 0;
    }
}

void I2cController::write(std::uint32_t offset, std::uint32_t value) {
    if (isHeldInReset()) {
        mMachine.report("I2C: a register was written while the controller is held in reset");
        return;
    }
    mPollsSinceChange = 0;
    switch (offset) {
        case kControl: writeControl(value); break;
        // Control has to be set up before this write; the count or the first data byte may follow
        // until the address phase ends.
        case kAddress: startTransfer(value & 0x3FF); break;
        case kData: pushFifo(static_cast<std::uint8_t>(value)); break;
        // Ones clear events and zeros leave them: 0x005 written over 0x00C leaves 0x008.
        case kInterruptStatus: mState.events &= ~value; break;
        case kTransferSize: mState.bytesToReceive = value & 0xFF; break;
        case kSlaveMonitorPause: mState.slaveMonitorPause = value & 0xF; break;
        case kTimeOut: mState.timeOut = value & 0xFF; break;
        case kInterruptDisable: break;
        default: mMachine.reportUnknownRegister("I2C", offset); break;
    }
}

void I2cController::writeControl(std::uint32_t value) {
    mState.control = value & 0xFFFF & ~kClearFifo;
    if ((value & kClearFifo) != 0) {
        mState.fifo.clear();
        mState.bytesToReceive = 0;
    }
    // A held transfer is judged anew: once the hold bit is gone, a write with an empty FIFO goes
    // to its stop.
    resume();
}

void I2cController::pushFifo(std::uint8_t byte) {
    if (mState.fifo.size() == kFifoDepth) {
        mState.events |= (mState.control & kReceiver) != 0 ? kReceiveOverflow : kTransmitOverflow;
        return;
    }
    mState.fifo.push_back(byte);
    resume();
}

std::uint8_t I2cController::popFifo() {
    mPollsSinceChange = 0;
    if (mState.fifo.empty()) {
        mState.events |= kReceiveUnderflow;
        return 0;
    }
    const std::uint8_t byte = mState.fifo.front();
    mState.fifo.pop_front();
    // A read that was held because all 16 places were taken can go on now.
    resume();
    return byte;
}

void I2cController::startTransfer(std::uint32_t address) {
    constexpr std::uint32_t kPlainMaster = kMaster | kNormalAddress | kAcknowledgeEnable;
    // The mask includes the slave monitor bit, so equality asks for the three master bits set and
    // that one clear.
    if ((mState.control & (kPlainMaster | kSlaveMonitor)) != kPlainMaster) {
        mMachine.report("I2C: only an acknowledging master with 7-bit addresses is modelled");
    } else if (mState.phase != Phase::Idle && mState.phase != Phase::Held) {
        mMachine.report("I2C: a transfer was started in the middle of another");
    } else {
        // Coming from a hold, this is a repeated start, with no stop in between.
        mState.address = address;
        mState.receiving = (mState.control & kReceiver) != 0;
        mState.readEnded = false;
        begin(Phase::Address, 1 + kBitsPerByte);
    }
}

void I2cController::begin(Phase phase, unsigned bits) {
    mState.phase = phase;
    mPhaseEnd = mMachine.now() + bits * bitTime();
    mPhaseAlarm.setAt(mPhaseEnd);
}

void I2cController::endPhase() {
    mPollsSinceChange = 0;
    // Bytes are exchanged only at the end of a phase, so a low clock line just puts that off: the
    // same phase runs again for timeOut + 1 bit times, 32 after a reset, and no byte is sent
    // twice.
    if (!mBus.scl()) {
        mState.events |= kTimedOut;
        begin(mState.phase, mState.timeOut + 1);
    } else if (!mBus.sda()) {
        mState.events |= kArbitrationLost;
        mState.phase = Phase::Idle;
    } else if (mState.phase == Phase::Stop) {
        mState.phase = Phase::Idle;
        // Null after an address that nobody acknowledged; such a transfer still takes its stop
        // phase.
        if (mState.target != nullptr) {
            mState.target->stop();
        }
    } else if (exchangeByte()) {
        proceed();
    } else {
        mState.events |= kNack;
        begin(Phase::Stop, 1);
    }
}

// False when the byte is not acknowledged.
bool I2cController::exchangeByte() {
    if (mState.phase == Phase::Address) {
        mState.target = mBus.start(mState.address & 0x7F, mState.receiving, bitTime());
        return mState.target != nullptr;
    }
    if (!mState.receiving) {
        return mState.target->receive(mState.shiftRegister);
    }
    pushFifo(mState.target->transmit());
    // Software can clear the count while the byte is under way, so zero is tested before the
    // decrement, which would wrap. From a count of 2, the first byte leaves 1 and the read goes
    // on; the second leaves 0 and ends it.
    mState.readEnded = mState.bytesToReceive == 0 || --mState.bytesToReceive == 0;
    return true;
}

void I2cController::proceed() {
    const bool hold = (mState.control & kHold) != 0;
    // readEnded keeps a read finished even if software writes a new count during the hold, until a
    // new start or a reset.
    const bool finished = mState.receiving ? mState.readEnded || mState.bytesToReceive == 0 : mState.fifo.empty();
    if (finished) {
        mState.events |= kComplete;
    }
    // Without the hold bit a full FIFO does not stop a read: the next byte is fetched anyway, and
    // pushFifo() drops it if software has made no room by then.
    if (hold && (finished || (mState.receiving && mState.fifo.size() == kFifoDepth))) {
        mState.phase = Phase::Held;
    } else if (finished) {
        begin(Phase::Stop, 1);
    } else {
        // The phase has to change before popFifo(), whose resume() would otherwise find it Held
        // and enter proceed() again.
        begin(Phase::Byte, kBitsPerByte);
        if (!mState.receiving) {
            mState.shiftRegister = popFifo();
        }
    }
}

void I2cController::resume() {
    if (mState.phase == Phase::Held) {
        proceed();
    }
}

}  // namespace sim
