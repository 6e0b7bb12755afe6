#include "fs/drivers/qspi_port.h"

#include <algorithm>
#include <array>
#include <utility>

#include "fs/port/port.h"
#include "kernel/kernel.h"
#include "kernel/mutex.h"
#include "soc/global_timer.h"
#include "soc/register.h"
#include "soc/slcr.h"

namespace fs {
namespace {

using soc::bit;

constexpr soc::Register at(std::uint32_t offset) {
    return soc::Register(0xE000D000 + offset);
}

constexpr soc::Register kConfig = at(0x00);
constexpr soc::Register kStatus = at(0x04);
constexpr soc::Register kInterruptEnable = at(0x08);
constexpr soc::Register kInterruptDisable = at(0x0C);
constexpr soc::Register kInterruptMask = at(0x10);
constexpr soc::Register kEnable = at(0x14);
constexpr soc::Register kDelay = at(0x18);
constexpr soc::Register kTransmitWord = at(0x1C);
constexpr soc::Register kReceive = at(0x20);
constexpr soc::Register kIdleCount = at(0x24);
constexpr soc::Register kTransmitThreshold = at(0x28);
constexpr soc::Register kReceiveThreshold = at(0x2C);
constexpr soc::Register kGpio = at(0x30);
constexpr soc::Register kLoopbackDelay = at(0x38);
constexpr soc::Register kTransmitBytes = at(0x80);  // one register each for 1, 2 and 3 bytes
constexpr soc::Register kLinearConfig = at(0xA0);
constexpr soc::Register kModuleId = at(0xFC);

constexpr std::uint32_t kMaster = bit(0);
constexpr soc::Field kBaudShift{5, 3};
constexpr std::uint32_t kWordWideFifo = soc::Field{7, 6}(3);
constexpr std::uint32_t kDeselected = bit(10);
constexpr std::uint32_t kManualSelect = bit(14);
constexpr std::uint32_t kDriveHoldLine = bit(19);
constexpr std::uint32_t kFlashMode = bit(31);
constexpr std::uint32_t kFixedConfig = kMaster | kWordWideFifo | kManualSelect | kDriveHoldLine | kFlashMode;

constexpr std::uint32_t kTransmitFull = bit(3);
constexpr std::uint32_t kReceiveNotEmpty = bit(4);
constexpr std::uint32_t kUpperChip = bit(28);
constexpr std::uint32_t kTwoMemories = bit(30);
constexpr std::uint32_t kUseLoopbackClock = bit(5);
constexpr std::uint32_t kSelectDelays = 0x0A0A0A0A;

constexpr soc::Register kClockControl = soc::slcr::at(0x14C);
constexpr std::uint32_t kClockActive = bit(0);
constexpr soc::Field kClockDivisor{13, 8};

constexpr std::size_t kFifoWords = 63;
constexpr std::uint32_t kMostPolls = 1'000'000;  // far more than the slowest clock needs for a word
constexpr std::chrono::milliseconds kFifoDrainTime{1};

constexpr std::uint32_t kMegahertz = 1'000'000;
constexpr std::uint32_t kInputClock = 1000 * kMegahertz;
constexpr std::uint32_t kStartClock = 108'333'333;
constexpr std::uint32_t kFastestOtherClock = 70 * kMegahertz;
// What the controller is rated for, with the feedback clock; chips may take more.
constexpr std::uint32_t kFastestBusClock = 100 * kMegahertz;

constexpr std::uint32_t clockOf(QspiPort::Divisors divisors) {
    return kInputClock / divisors.reference / (2U << divisors.baudShift);
}

// The highest clock that is above neither the request nor the controller's rating.
constexpr std::optional<QspiPort::Divisors> divisorsFor(std::uint32_t requested) {
    const std::uint32_t hertz = std::min(requested, kFastestBusClock);
    for (std::uint32_t shift = 0; shift <= kBaudShift.of(~0U); ++shift) {
        for (std::uint32_t reference = 1; reference <= kClockDivisor.of(~0U); ++reference) {
            if (clockOf({reference, shift}) <= hertz) {
                return QspiPort::Divisors{reference, shift};
            }
        }
    }
    return std::nullopt;
}

struct KnownClock {
    constexpr KnownClock(std::uint32_t megahertz) : hertz(megahertz * kMegahertz), divisors(*divisorsFor(hertz)) {}

    std::uint32_t hertz;
    QspiPort::Divisors divisors;
};

constexpr std::array<KnownClock, 5> kKnownClocks = {133, 84, 108, 90, 80};

constinit os::Mutex controllerMutex("QSPI");

// Guarded by that mutex.
bool controllerIsSetUp = false;
QspiPort::Divisors appliedDivisors;

std::uint32_t selectedConfig() {
    return kFixedConfig | kBaudShift(appliedDivisors.baudShift);
}

void checkLock(os::Error error, FatalCode code) {
    if (error != os::Error::None) {
        DoruduRIVError(code, static_cast<int>(error));
    }
}

}  // namespace

void QspiPort::acquire() {
    checkLock(controllerMutex.lock(), FatalCode::DriverLockAcquire);
}

void QspiPort::release() {
    checkLock(controllerMutex.unlock(), FatalCode::DriverLockRelease);
}

void QspiPort::sleep(std::chrono::microseconds duration) {
    const auto ticks = static_cast<os::Ticks>(std::chrono::floor<std::chrono::milliseconds>(duration).count());
    if (ticks == 0) {
        soc::busyWait(duration);
    } else {
        os::delay(ticks);
    }
}

void BareboneQspiPort::sleep(std::chrono::microseconds duration) {
    soc::busyWait(duration);
}

void QspiPort::qspiClockSetup() {
    if (kEnable.read() != 0) {
        soc::busyWait(kFifoDrainTime);
        for (std::size_t word = 0; word < kFifoWords && kStatus.anySet(kReceiveNotEmpty); ++word) {
            kReceive.read();
        }
        deselect();
    }
    static constexpr Divisors kStartDivisors = *divisorsFor(kStartClock);
    appliedDivisors = {};
    mDivisors = kStartDivisors;
    applyClock();
    if (!std::exchange(controllerIsSetUp, true)) {
        kLinearConfig.write(kTwoMemories);
        kLoopbackDelay.write(kUseLoopbackClock);
        DoruduRIVPrintf("QSPI Clock=%uMHz\n", static_cast<unsigned>(actualClock() / kMegahertz));
        kReceiveThreshold.write(1);
        kDelay.write(kSelectDelays);
    }
}

bool QspiPort::setFrequency(std::uint32_t hertz) {
    const auto* known = std::ranges::find(kKnownClocks, hertz, &KnownClock::hertz);
    const auto divisors =
        known != kKnownClocks.end() ? known->divisors : divisorsFor(std::min(hertz, kFastestOtherClock));
    mDivisors = divisors.value_or(mDivisors);
    return divisors.has_value();
}

std::uint32_t QspiPort::actualClock() const {
    return clockOf(mDivisors);
}

std::optional<std::uint32_t> QspiPort::transfer(std::initializer_list<std::uint8_t> bytes) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t word = 0;
    for (const auto* byte = bytes.end(); byte != bytes.begin();) {
        word = word << 8 | *--byte;
    }

    select();
    (count == sizeof(word) ? kTransmitWord : kTransmitBytes[count - 1]).write(word);
    std::optional<std::uint32_t> answer;
    for (std::uint32_t polls = 0; !answer && polls < kMostPolls; ++polls) {
        if (kStatus.anySet(kReceiveNotEmpty)) {
            // Bytes are shifted in from the top.
            answer = kReceive.read() >> (8 * (sizeof(word) - count)) >> 8;
        }
    }
    deselect();
    return answer;
}

bool QspiPort::transferBuffer(std::span<const std::uint32_t> out, std::span<std::uint32_t> in) {
    const std::size_t total = std::max(out.size(), in.size());
    std::size_t sent = 0;
    std::size_t received = 0;

    select();
    for (std::uint32_t polls = 0; received < total && polls < kMostPolls; ++polls) {
        const std::uint32_t status = kStatus.read();
        if ((status & kReceiveNotEmpty) != 0) {
            const std::uint32_t word = kReceive.read();
            if (received < in.size()) {
                in[received] = word;
            }
            ++received;
            polls = 0;
        }
        // With no more in flight than the receive FIFO holds, nothing is lost however long this task is preempted.
        if ((status & kTransmitFull) == 0 && sent < total && sent - received < kFifoWords) {
            kTransmitWord.write(sent < out.size() ? out[sent] : ~std::uint32_t{0});
            ++sent;
        }
    }
    deselect();
    return received == total;
}

void QspiPort::dumpRegisters() const {
    struct Named {
        const char* name;
        std::optional<soc::Register> reg;  // none where reading is impossible or would take data
    };
    static constexpr std::array<Named, 18> kRegisters = {{
        {"CONFIG_REG", kConfig},
        {"INTR_STAT_REG", kStatus},
        {"INTR_ENA_REG", kInterruptEnable},
        {"INTR_DIS_REG", kInterruptDisable},
        {"INTR_MASK_REG", kInterruptMask},
        {"EN_REG", kEnable},
        {"DELAY_REG", kDelay},
        {"TXD0", {}},
        {"RX_DATA_REG", {}},
        {"IDLE_CNT_REG", kIdleCount},
        {"TX_THRES_REG", kTransmitThreshold},
        {"GPIO_REG", kGpio},
        {"LPBK_DLY_ADJ", kLoopbackDelay},
        {"TXD1", {}},
        {"TXD2", {}},
        {"TXD3", {}},
        {"LQSPI_CFG", kLinearConfig},
        {"MOD_ID_REG", kModuleId},
    }};
    constexpr const char* kRule = "\n-------------------------\n";

    DoruduRIVPrintf(kRule);
    for (const auto& [name, reg] : kRegisters) {
        if (reg) {
            DoruduRIVPrintf("%-13s: 0x%08lX\n", name, static_cast<unsigned long>(reg->read()));
        } else {
            DoruduRIVPrintf("%-13s: 0xXXXXXXXX\n", name);
        }
    }
    DoruduRIVPrintf(kRule);
}

void QspiPort::applyClock() const {
    if (mDivisors == appliedDivisors) {
        return;
    }
    if (mDivisors.reference != appliedDivisors.reference) {
        const soc::slcr::Unlocked unlocked;
        kClockControl.write(kClockDivisor(mDivisors.reference) | kClockActive);
    }
    appliedDivisors = mDivisors;
    kConfig.write(selectedConfig() | kDeselected);
}

void QspiPort::select() const {
    applyClock();
    kEnable.write(1);
    kLinearConfig.write(kTwoMemories | (mChipSelect != 0 ? kUpperChip : 0));
    kConfig.write(selectedConfig());
}

void QspiPort::deselect() const {
    kConfig.write(selectedConfig() | kDeselected);
    kEnable.write(0);
}

}  // namespace fs
