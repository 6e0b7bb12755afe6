// The register commands of a serial NOR chip, and waiting for it. The caller has acquired the port.
// Results are 0 or a negative code of flash_chip.h, and a failure prints its reason.
#pragma once

#include <array>
#include <optional>

#include "fs/drivers/flash_chip.h"
#include "fs/drivers/qspi_port.h"
#include "fs/drivers/spi_nor_chips.h"

namespace fs {

namespace nor {

constexpr std::uint8_t kWriteStatus = 0x01;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kReadStatus = 0x05;
constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kWriteStatus3 = 0x11;
constexpr std::uint8_t kReadStatus3 = 0x15;  // the configuration register of a Macronix chip
constexpr std::uint8_t kClearErrors = 0x30;
constexpr std::uint8_t kWriteStatus2 = 0x31;
constexpr std::uint8_t kReadStatus2 = 0x35;  // the configuration register of a chip with error bits
constexpr std::uint8_t kEraseChip = 0x60;
constexpr std::uint8_t kReadIdentifier = 0x9F;
constexpr std::uint8_t kWriteExtendedAddress = 0xC5;
constexpr std::uint8_t kReadExtendedAddress = 0xC8;
constexpr std::uint8_t kEraseBlock = 0xD8;
constexpr std::uint8_t kQuadRead = 0xEB;

constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kWriteEnabled = 0x02;

constexpr std::uint32_t kCommandClock = 133'000'000;

}  // namespace nor

enum class NorWait { Ready, Program, Erase, ChipErase, RegisterWrite };

struct NorWaitStatistics {
    std::uint32_t lastPolls = 0;
    std::uint32_t mostPolls = 0;
    std::uint32_t totalPolls = 0;
    std::uint32_t waits = 0;
};

class SpiNorLink {
public:
    SpiNorLink(QspiPort& port, const SpiNorChipInfo& chip) : mPort(port), mChip(chip) {}

    [[nodiscard]] QspiPort& port() const { return mPort; }
    [[nodiscard]] const SpiNorChipInfo& chip() const { return mChip; }

    [[nodiscard]] int send(std::initializer_list<std::uint8_t> bytes, std::uint32_t clock = nor::kCommandClock);
    [[nodiscard]] int readRegister(std::uint8_t command, std::uint8_t& value);
    [[nodiscard]] int write_enable();

    // Polls while the chip is busy, for several times what the slowest known chip may take: a slow erase is no reason
    // to give up data, but a chip that never ends one has failed (kFlashTransferError).
    [[nodiscard]] int wait(NorWait kind);
    [[nodiscard]] const NorWaitStatistics& statistics(NorWait kind) const;

    // Waits for the chip, enables writing, sends the command with its values, and waits again.
    [[nodiscard]] int writeRegister(std::initializer_list<std::uint8_t> bytes,
                                    std::uint32_t clock = nor::kCommandClock);

    // Reads a register until the bits of the mask have that value, for about a second.
    [[nodiscard]] int verifyRegister(std::uint8_t command, std::uint8_t value, std::uint8_t mask);

    // Commands carry 24 bits of an address; this sets the rest, on a chip that is large enough to have any.
    [[nodiscard]] int switch_ear(std::uint32_t address);

    // Takes over a chip from another link, whose last command may have been cut short, waiting for it no longer than
    // the slowest erase. Prints nothing.
    void takeOver();

private:
    std::optional<int> judgeStatus(std::uint8_t status, const char* name, std::uint32_t polls, bool overdue);
    int get_ear(std::uint8_t& value);
    int set_ear(std::uint8_t value);

    QspiPort& mPort;
    const SpiNorChipInfo& mChip;
    std::optional<std::uint8_t> mExtendedAddress;
    std::array<NorWaitStatistics, 5> mStatistics{};
};

// Prints the result through `format`, whose one conversion is a %d, if it is a failure. Returns the result.
int reportFailure(int result, const char* format);

// The three bytes of the JEDEC identifier, the first lowest; nothing when the controller does not answer.
[[nodiscard]] std::optional<std::uint32_t> readIdentifier(QspiPort& port);

}  // namespace fs
