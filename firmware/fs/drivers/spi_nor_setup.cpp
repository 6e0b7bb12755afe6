#include "fs/drivers/spi_nor_setup.h"

#include "fs/port/port.h"

namespace fs {
namespace {

// The two lowest bits of the status register are the chip's own.
constexpr std::uint8_t kWritableStatus = 0xFC;
constexpr std::uint8_t kQuadEnableInStatus = 0x40;

constexpr const char* kStatusReadFailed = " Configure: read_sr failed! %d\n";

int writeAndVerify(SpiNorLink& link, std::uint8_t write, std::uint8_t read, unsigned value, std::uint8_t mask) {
    const auto byte = static_cast<std::uint8_t>(value);
    const int result = link.writeRegister({write, byte});
    return result != 0 ? result : link.verifyRegister(read, byte, mask);
}

int configureIssi(SpiNorLink& link) {
    std::uint8_t status = 0;
    if (const int error = reportFailure(link.readRegister(nor::kReadStatus, status), kStatusReadFailed)) {
        return error;
    }
    if ((status & kQuadEnableInStatus) != 0) {
        return 0;
    }
    return writeAndVerify(link, nor::kWriteStatus, nor::kReadStatus, status | kQuadEnableInStatus, kWritableStatus);
}

int configureMacronix(SpiNorLink& link) {
    std::uint8_t status = 0;
    std::uint8_t configuration = 0;
    int result = reportFailure(link.readRegister(nor::kReadStatus, status), kStatusReadFailed);
    if (result == 0) {
        result = reportFailure(link.readRegister(nor::kReadStatus3, configuration), " Configure: read_cr failed! %d\n");
    }
    if (result != 0 || ((status & kQuadEnableInStatus) != 0 && (configuration & link.chip().dummyCycleBits) == 0)) {
        return result;
    }
    status |= kQuadEnableInStatus;
    configuration &= static_cast<std::uint8_t>(~link.chip().dummyCycleBits);
    result = link.writeRegister({nor::kWriteStatus, status, configuration});
    result = result != 0 ? result : link.verifyRegister(nor::kReadStatus, status, kWritableStatus);
    return result != 0 ? result : link.verifyRegister(nor::kReadStatus3, configuration, kWritableStatus);
}

int clearWinbondBlockProtection(SpiNorLink& link) {
    std::uint8_t status = 0;
    const int result =
        reportFailure(link.readRegister(nor::kReadStatus, status), " Winbond: status reg 1 read failed %d\n");
    if (result != 0 || (status & kWritableStatus) == 0) {
        return result;
    }
    return reportFailure(
        writeAndVerify(link, nor::kWriteStatus, nor::kReadStatus, status & ~kWritableStatus, kWritableStatus),
        " Winbond: Write register 1 failed %d\n");
}

int enableWinbondQuad(SpiNorLink& link) {
    constexpr std::uint8_t kQuadEnable = 0x02;
    constexpr std::uint8_t kLockAndInvertedProtection = 0x41;
    constexpr auto kKept = static_cast<std::uint8_t>(~kLockAndInvertedProtection);
    std::uint8_t status = 0;
    const int result =
        reportFailure(link.readRegister(nor::kReadStatus2, status), " Configure: Winbond read_sr 2 failed! %d\n");
    if (result != 0 || (status & (kQuadEnable | kLockAndInvertedProtection)) == kQuadEnable) {
        return result;
    }
    return writeAndVerify(link, nor::kWriteStatus2, nor::kReadStatus2, (status & kKept) | kQuadEnable, kKept);
}

int clearWinbondBlockLocks(SpiNorLink& link) {
    constexpr std::uint8_t kIndividualLocks = 0x04;
    std::uint8_t status = 0;
    int result =
        reportFailure(link.readRegister(nor::kReadStatus3, status), " Configure: Winbond read_sr 3 failed! %d\n");
    if (result == 0 && (status & kIndividualLocks) != 0) {
        status ^= kIndividualLocks;
        result = writeAndVerify(link, nor::kWriteStatus3, nor::kReadStatus3, status, kIndividualLocks);
    }
    if (result == 0) {
        DoruduRIVPrintf(" status reg 3 0x%02X\n", status);
    }
    return result;
}

int configureWinbond(SpiNorLink& link) {
    int result = clearWinbondBlockProtection(link);
    result = result != 0 ? result : enableWinbondQuad(link);
    return result != 0 ? result : clearWinbondBlockLocks(link);
}

int configureWithErrorBits(SpiNorLink& link) {
    constexpr std::uint8_t kQuadEnable = 0x02;
    constexpr std::uint8_t kLatencyCode = 0xC0;
    constexpr std::uint8_t kLatencyUpTo90MHz = 0x40;
    constexpr std::uint32_t kRegisterClock = 108'000'000;
    std::uint8_t configuration = 0;
    int result = link.readRegister(nor::kReadStatus2, configuration);
    if (result != 0 || ((configuration & kQuadEnable) != 0 && (configuration & kLatencyCode) != 0)) {
        return result;
    }
    configuration = static_cast<std::uint8_t>((configuration & ~kLatencyCode) | kLatencyUpTo90MHz | kQuadEnable);
    result = link.writeRegister({nor::kWriteStatus, 0, configuration}, kRegisterClock);
    return result != 0 ? result : link.verifyRegister(nor::kReadStatus2, configuration, 0xFF);
}

// `line` formats the value with one %02X.
void printRegister(SpiNorLink& link, const char* line, std::uint8_t command) {
    if (std::uint8_t value = 0; link.readRegister(command, value) == 0) {
        DoruduRIVPrintf(line, value);
    }
}

}  // namespace

int configureChip(SpiNorLink& link) {
    switch (link.chip().family) {
        case SpiNorFamily::Macronix: return configureMacronix(link);
        case SpiNorFamily::WithErrorBits: return configureWithErrorBits(link);
        case SpiNorFamily::Issi: return configureIssi(link);
        case SpiNorFamily::Winbond: return configureWinbond(link);
    }
    return kFlashError;
}

void printChipRegisters(SpiNorLink& link) {
    const SpiNorChipInfo& chip = link.chip();
    const auto manufacturer = static_cast<unsigned>(chip.family);
    if (chip.family == SpiNorFamily::WithErrorBits) {
        DoruduRIVPrintf(" chip: 0x%X, 0x%X, 0x%X\n", manufacturer, chip.memoryType, chip.capacityCode);
    } else {
        DoruduRIVPrintf(" Chip ID: 0x%X, 0x%X, 0x%X (cs=%d)\n", manufacturer, chip.memoryType, chip.capacityCode,
                        static_cast<int>(link.port().chipSelect()));
    }
    printRegister(link, " Status Register: 0x%02X\n", nor::kReadStatus);
    if (chip.family == SpiNorFamily::Winbond) {
        printRegister(link, " Status Register2: 0x%02X\n", nor::kReadStatus2);
    } else if (chip.family != SpiNorFamily::Issi) {
        printRegister(link, " Configuration Register: 0x%02X\n",
                      chip.family == SpiNorFamily::Macronix ? nor::kReadStatus3 : nor::kReadStatus2);
    }
}

}  // namespace fs
