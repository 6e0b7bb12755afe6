#include "fs/drivers/spi_nor_link.h"

#include <algorithm>

#include "fs/port/port.h"

namespace fs {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEraseFailed = 0x20;
constexpr std::uint8_t kProgramFailed = 0x40;

constexpr std::uint8_t kNoChip = 0xFF;

// A chip that is still busy after this many times the longest limit of any chip has failed, and would keep the board
// waiting for ever: its status reads busy, or all ones on a bus that nothing drives any more.
constexpr std::uint32_t kPatience = 4;

constexpr int kVerifyReads = 1000;
constexpr unsigned kAddressBits = 24;
constexpr std::uint8_t kHighestExtendedAddress = 1;

struct WaitRule {
    const char* name;
    std::chrono::microseconds interval;
    std::uint32_t SpiNorChipInfo::*limit;
};

// In the order of NorWait.
constexpr WaitRule kWaitRules[] = {
    {"wait_program_or_erase_to_complete()", 1ms, &SpiNorChipInfo::readyWait},
    {"wait_program_to_complete()", 1ms, &SpiNorChipInfo::programWait},
    {"wait_erase_to_complete()", 1ms, &SpiNorChipInfo::readyWait},
    {"wait_chip_erase_to_complete()", 1s, &SpiNorChipInfo::chipEraseWait},
    {"wait_register_write_to_complete()", 1ms, &SpiNorChipInfo::registerWait},
};

std::optional<std::uint32_t> exchange(QspiPort& port, std::initializer_list<std::uint8_t> bytes, std::uint32_t clock) {
    return port.setFrequency(clock) ? port.transfer(bytes) : std::nullopt;
}

std::chrono::microseconds longestErase() {
    return std::chrono::milliseconds(longestSpiNorLimit(&SpiNorChipInfo::readyWait));
}

// Never less than the slowest erase, which a chip may have been busy with when any wait began.
std::uint32_t pollsBeforeGivingUp(const WaitRule& rule) {
    const std::chrono::microseconds longest = rule.interval * kPatience * longestSpiNorLimit(rule.limit);
    return static_cast<std::uint32_t>(std::max(longest, longestErase()) / rule.interval);
}

// Reads the status every millisecond until `settled` accepts the answer, for as long as the slowest erase takes.
// False when it accepted none.
template <typename Settled>
bool pollStatus(QspiPort& port, Settled settled) {
    const std::chrono::microseconds longest = longestErase();
    for (std::chrono::microseconds waited{0}; waited < longest; waited += 1ms) {
        if (settled(exchange(port, {nor::kReadStatus, 0}, nor::kCommandClock))) {
            return true;
        }
        port.sleep(1ms);
    }
    return false;
}

}  // namespace

int reportFailure(int result, const char* format) {
    if (result != 0) {
        DoruduRIVPrintf(format, result);
    }
    return result;
}

// A reset of the board does not reach the chips. One may still be erasing, and would not answer; or it may still have
// writing enabled, which every later wait would take for an ignored command.
std::optional<std::uint32_t> readIdentifier(QspiPort& port) {
    static_cast<void>(pollStatus(port, [](std::optional<std::uint32_t> answer) {
        const std::uint32_t status = answer.value_or(kNoChip);
        return status == kNoChip || (status & nor::kBusy) == 0;
    }));
    exchange(port, {nor::kWriteDisable}, nor::kCommandClock);
    return exchange(port, {nor::kReadIdentifier, 0, 0, 0}, nor::kCommandClock);
}

int SpiNorLink::send(std::initializer_list<std::uint8_t> bytes, std::uint32_t clock) {
    return exchange(mPort, bytes, clock) ? 0 : kFlashTransferError;
}

int SpiNorLink::readRegister(std::uint8_t command, std::uint8_t& value) {
    const auto answer = exchange(mPort, {command, 0}, nor::kCommandClock);
    value = static_cast<std::uint8_t>(answer.value_or(0));
    return answer ? 0 : kFlashTransferError;
}

int SpiNorLink::write_enable() {
    const int result = send({nor::kWriteEnable});
    if (result != 0) {
        DoruduRIVPrintf(" write_enable: Failed\n");
    }
    return result;
}

int SpiNorLink::wait(NorWait kind) {
    const WaitRule& rule = kWaitRules[static_cast<std::size_t>(kind)];
    const std::uint32_t hopeless = pollsBeforeGivingUp(rule);
    for (std::uint32_t polls = 0;; ++polls) {
        std::uint8_t status = 0;
        if (const int error = readRegister(nor::kReadStatus, status)) {
            DoruduRIVPrintf(" %s: read_sr() failed: ret=%d, wait_count=%lu\n", rule.name, error,
                            static_cast<unsigned long>(polls));
            return error;
        }
        const bool overdue = polls != 0 && polls % (mChip.*rule.limit) == 0;
        std::optional<int> result = judgeStatus(status, rule.name, polls, overdue);
        if (!result && polls == hopeless) {
            DoruduRIVPrintf(" %s: chip still busy, giving up: sr=%u, wait_count=%lu\n", rule.name, status,
                            static_cast<unsigned long>(polls));
            result = kFlashTransferError;
        }
        if (result) {
            NorWaitStatistics& row = mStatistics[static_cast<std::size_t>(kind)];
            row = {polls, std::max(row.mostPolls, polls), row.totalPolls + polls, row.waits + 1};
            return *result;
        }
        mPort.sleep(rule.interval);
    }
}

const NorWaitStatistics& SpiNorLink::statistics(NorWait kind) const {
    return mStatistics[static_cast<std::size_t>(kind)];
}

int SpiNorLink::writeRegister(std::initializer_list<std::uint8_t> bytes, std::uint32_t clock) {
    int result = wait(NorWait::Ready);
    result = result != 0 ? result : write_enable();
    result = result != 0 ? result : send(bytes, clock);
    return result != 0 ? result : wait(NorWait::RegisterWrite);
}

int SpiNorLink::verifyRegister(std::uint8_t command, std::uint8_t value, std::uint8_t mask) {
    for (int reads = 0; reads < kVerifyReads; ++reads) {
        std::uint8_t actual = 0;
        if (const int error = readRegister(command, actual); error != 0 || ((actual ^ value) & mask) == 0) {
            return error;
        }
        mPort.sleep(1ms);
    }
    return kFlashError;
}

int SpiNorLink::switch_ear(std::uint32_t address) {
    if (mChip.capacityCode <= kAddressBits) {
        return 0;
    }
    if (!mExtendedAddress) {
        std::uint8_t current = 0;
        if (const int error = get_ear(current)) {
            return error;
        }
        DoruduRIVPrintf("Switch_ear: After get_ear in start - ear_bit: %d\n", current);
        mExtendedAddress = current;
    }
    const auto wanted = static_cast<std::uint8_t>(address >> kAddressBits);
    if (wanted > kHighestExtendedAddress) {
        DoruduRIVPrintf("ERROR: address above 0x01FFFFFF (%08X). That won't work with the EAR based driver.\n",
                        static_cast<unsigned>(address));
        return kFlashTransferError;
    }
    if (wanted == mExtendedAddress) {
        return 0;
    }
    // After a failure nobody knows which half is selected, so the chip is asked again.
    const int result = reportFailure(set_ear(wanted), "switch_ear() failed! ret=%d\n");
    mExtendedAddress = result == 0 ? std::optional(wanted) : std::nullopt;
    return result;
}

void SpiNorLink::takeOver() {
    const bool settled = pollStatus(mPort, [this](std::optional<std::uint32_t> answer) {
        const auto status = static_cast<std::uint8_t>(answer.value_or(0));
        return !answer || (status & nor::kBusy) == 0 || judgeStatus(status, nullptr, 0, false).has_value();
    });
    // A chip that is still busy ignores the question, and later operations fail on it anyway.
    std::uint8_t value = 0;
    if (send({nor::kWriteDisable}) == 0 && settled && mChip.capacityCode > kAddressBits &&
        readRegister(nor::kReadExtendedAddress, value) == 0) {
        mExtendedAddress = value;
    }
}

// The result of a wait, or nothing while it must go on.
std::optional<int> SpiNorLink::judgeStatus(std::uint8_t status, const char* name, std::uint32_t polls, bool overdue) {
    // Such a chip stays busy until the error is cleared.
    if (mChip.family == SpiNorFamily::WithErrorBits && (status & (kProgramFailed | kEraseFailed)) != 0) {
        static_cast<void>(send({nor::kClearErrors}));
        static_cast<void>(send({nor::kWriteDisable}));
        return (status & kProgramFailed) != 0 ? kFlashTransferError : kFlashEraseError;
    }
    if ((status & (nor::kBusy | nor::kWriteEnabled)) == 0) {
        return 0;
    }
    if (overdue) {
        DoruduRIVPrintf(" %s: operation timed out: sr=%u, wait_count=%lu\n", name, status,
                        static_cast<unsigned long>(polls));
        // A latch that stays set on an idle chip means that the command was ignored.
        if ((status & nor::kBusy) == 0) {
            static_cast<void>(send({nor::kWriteDisable}));
            return kFlashError;
        }
    }
    return std::nullopt;
}

int SpiNorLink::get_ear(std::uint8_t& value) {
    return reportFailure(readRegister(nor::kReadExtendedAddress, value), "get_ear() failed! ret=%d\n");
}

int SpiNorLink::set_ear(std::uint8_t value) {
    if (mChip.family == SpiNorFamily::Issi) {
        if (const int error = send({nor::kWriteExtendedAddress, value})) {
            DoruduRIVPrintf("Transfer_2B in set_ear() failed!!\n");
            return reportFailure(error, "set_ear() failed! ret=%d\n");
        }
    } else if (writeRegister({nor::kWriteExtendedAddress, value}) != 0 || send({nor::kWriteDisable}) != 0) {
        DoruduRIVPrintf("Write ear failed\n");
        return kFlashTransferError;
    }
    if (const int error = verifyRegister(nor::kReadExtendedAddress, value, 0xFF)) {
        DoruduRIVPrintf("ERROR: switch_ear() timed out, timeout: %d, ret: %d!\n", kVerifyReads, error);
        return kFlashTransferError;
    }
    return 0;
}

}  // namespace fs
