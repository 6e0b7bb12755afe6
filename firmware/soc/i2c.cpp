#include "soc/i2c.h"

#include <algorithm>

#include "soc/global_timer.h"
#include "soc/slcr.h"

namespace soc {
namespace {

constexpr std::uint32_t kBases[I2cController::kCount] = {0xE0004000, 0xE0005000};
constexpr Register kResetControl = slcr::at(0x224);

constexpr std::uint32_t kControl = 0x00;
constexpr std::uint32_t kTransmit = 0;
constexpr std::uint32_t kReceive = bit(0);
constexpr std::uint32_t kMaster = bit(1);
constexpr std::uint32_t kSevenBitAddress = bit(2);
constexpr std::uint32_t kAcknowledge = bit(3);
// Stretches the clock when the FIFO runs empty or full, instead of ending the transfer or losing a byte.
constexpr std::uint32_t kHold = bit(4);
constexpr std::uint32_t kSlaveMonitor = bit(5);
constexpr std::uint32_t kClearFifo = bit(6);
constexpr Field kDivisorB{13, 8};
constexpr Field kDivisorA{15, 14};
constexpr std::uint32_t kDivisors = kDivisorA.mask() | kDivisorB.mask();

constexpr std::uint32_t kStatus = 0x04;
constexpr std::uint32_t kReceiveDataValid = bit(5);
constexpr std::uint32_t kBusActive = bit(8);

constexpr std::uint32_t kAddress = 0x08;
constexpr std::uint32_t kData = 0x0C;

constexpr std::uint32_t kEvents = 0x10;
constexpr std::uint32_t kComplete = bit(0);
constexpr std::uint32_t kNotAcknowledged = bit(2);
constexpr std::uint32_t kFifoErrors = bit(5) | bit(6) | bit(7);
constexpr std::uint32_t kArbitrationLost = bit(9);
// The controller's own time-out is no error here: a task that is preempted stretches the clock for longer.
constexpr std::uint32_t kErrors = kNotAcknowledged | kFifoErrors | kArbitrationLost;
constexpr std::uint32_t kAllEvents = 0x2FF;

// Sending: the bytes in the FIFO. Receiving: the bytes still to come from the bus.
constexpr std::uint32_t kTransferSize = 0x14;
constexpr std::uint32_t kSlaveMonitorPause = 0x18;
constexpr std::uint32_t kTimeOut = 0x1C;
constexpr std::uint32_t kLongestTimeOut = 0xFF;
constexpr std::uint32_t kInterruptDisable = 0x28;

constexpr std::size_t kFifoDepth = 16;
constexpr std::size_t kLargestTransferSize = 255;

// The peripheral clock is a sixth of the core's, and a bit takes 22 of its divided periods.
constexpr std::uint32_t kUndividedHz = kTimerHz / 3 / 22;

// Several times what a whole FIFO takes at 100 kHz.
constexpr std::chrono::milliseconds kLongestStep{10};

}  // namespace

I2cController::I2cController(unsigned number) : mNumber(number) {}

Register I2cController::at(std::uint32_t offset) const {
    return Register(kBases[mNumber] + offset);
}

void I2cController::reset() const {
    at(kInterruptDisable).write(kAllEvents);
    at(kControl).write(kClearFifo);
    at(kTimeOut).write(kLongestTimeOut);
    at(kEvents).write(kAllEvents);
}

void I2cController::holdInReset(bool held) const {
    const slcr::Unlocked unlocked;
    kResetControl.modify(bit(mNumber), held ? bit(mNumber) : 0);
}

bool I2cController::selfTest() const {
    constexpr std::uint32_t kPattern = 0x5;
    reset();
    at(kSlaveMonitorPause).write(kPattern);
    const bool answers = at(kSlaveMonitorPause).read() == kPattern && at(kControl).read() == 0;
    at(kSlaveMonitorPause).write(0);
    return answers;
}

bool I2cController::setClock(std::uint32_t hertz) const {
    // Both fields hold their divisor less one. Rounding as clock() does lets a rate that was read be set again.
    for (std::uint32_t a = 0; a <= kDivisorA.of(kDivisors); ++a) {
        const std::uint32_t b = kUndividedHz / (a + 1) / (hertz + 1);
        if (b <= kDivisorB.of(kDivisors)) {
            at(kControl).modify(kDivisors, kDivisorA(a) | kDivisorB(b));
            return true;
        }
    }
    return false;
}

std::uint32_t I2cController::clock() const {
    const std::uint32_t control = at(kControl).read();
    return kUndividedHz / (kDivisorA.of(control) + 1) / (kDivisorB.of(control) + 1);
}

bool I2cController::isBusBusy() const {
    return at(kStatus).anySet(kBusActive);
}

void I2cController::leaveSlaveMonitorMode() const {
    at(kControl).clearBits(kSlaveMonitor);
}

void I2cController::prepare(std::uint32_t direction, std::size_t length) const {
    const std::uint32_t hold = length > kFifoDepth ? kHold : 0;
    at(kControl).modify(~kDivisors, direction | kMaster | kSevenBitAddress | kAcknowledge | hold | kClearFifo);
    at(kEvents).write(kAllEvents);
}

// False after an error on the bus, and when the transfer stalls.
template <typename Condition>
bool I2cController::await(Condition done) const {
    const auto failed = [this] { return at(kEvents).anySet(kErrors); };
    return pollUntil(kLongestStep, [&] { return done() || failed(); }) && !failed();
}

I2cController::Status I2cController::finish(bool allMoved) const {
    at(kControl).modify(kHold | kClearFifo, allMoved ? 0 : kClearFifo);
    // Completion is also flagged whenever the FIFO ran empty under hold; only the stop condition ends the transfer.
    const bool ended =
        allMoved && await([this] { return at(kEvents).anySet(kComplete); }) && await([this] { return !isBusBusy(); });
    return ended ? Status::Success : Status::Failure;
}

I2cController::Status I2cController::send(std::uint16_t address, std::span<const std::uint8_t> data) const {
    prepare(kTransmit, data.size());
    std::size_t sent = 0;
    for (; sent < std::min(data.size(), kFifoDepth); ++sent) {
        at(kData).write(data[sent]);
    }
    at(kAddress).write(address);
    for (; sent < data.size() && await([this] { return at(kTransferSize).read() < kFifoDepth; }); ++sent) {
        at(kData).write(data[sent]);
    }
    return finish(sent == data.size());
}

I2cController::Status I2cController::receive(std::uint16_t address, std::span<std::uint8_t> buffer) const {
    if (buffer.empty()) {
        return Status::Failure;
    }
    prepare(kReceive, buffer.size());
    std::size_t requested = std::min(buffer.size(), kLargestTransferSize);
    at(kTransferSize).write(static_cast<std::uint32_t>(requested));
    at(kAddress).write(address);

    for (std::size_t received = 0; received < buffer.size(); ++received) {
        // The read ends when the count reaches 0, so a longer one raises it at 1. The FIFO is full at that point,
        // which stops the bus and keeps the count from changing under the write.
        if (requested < buffer.size() && requested - received == kFifoDepth + 1) {
            if (!await([this] { return at(kTransferSize).read() == 1; })) {
                return finish(false);
            }
            const std::size_t more = std::min(buffer.size() - requested, kLargestTransferSize - 1);
            at(kTransferSize).write(static_cast<std::uint32_t>(more) + 1);
            requested += more;
        }
        // The hold must be gone before the last byte arrives, or no stop condition follows it.
        if (buffer.size() - received == kFifoDepth) {
            at(kControl).clearBits(kHold);
        }
        if (!await([this] { return at(kStatus).anySet(kReceiveDataValid); })) {
            return finish(false);
        }
        buffer[received] = static_cast<std::uint8_t>(at(kData).read());
    }
    return finish(true);
}

}  // namespace soc
