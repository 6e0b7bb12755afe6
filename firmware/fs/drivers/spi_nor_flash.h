// A serial NOR flash chip on a QSPI port. Every operation holds the controller for its whole length.
#pragma once

#include <array>

#include "fs/drivers/spi_nor_link.h"

namespace fs {

// What is connected to the port, after setting the controller up. Null for an unknown chip, and for none.
[[nodiscard]] const SpiNorChipInfo* probeSpiNorChip(QspiPort& port);

class SpiNorFlash final : public FlashChip {
public:
    static constexpr std::uint32_t kEraseBlockSize = 0x10000;

    SpiNorFlash(QspiPort& port, const SpiNorChipInfo& chip) : mLink(port, chip) {}

    // One of the two comes first: the usual one, or that for a chip which was in use through another port.
    [[nodiscard]] int configure();
    void takeOver();

    [[nodiscard]] const SpiNorChipInfo& chip() const { return mLink.chip(); }
    [[nodiscard]] std::uint32_t size() const override { return chip().size(); }

    // A range beyond the chip fails with kFlashTransferError.
    [[nodiscard]] int read_data(std::uint32_t address, cc::ByteSpan bytes) override;
    [[nodiscard]] int write_data(std::uint32_t address, cc::ByteView bytes) override;
    [[nodiscard]] int eraseBlock(std::uint32_t address) override;
    [[nodiscard]] int eraseChip();

    void printIdentification();
    [[nodiscard]] const NorWaitStatistics& waitStatistics(NorWait kind) const { return mLink.statistics(kind); }

private:
    static constexpr std::uint32_t kLongestRead = 4096;
    static constexpr std::uint32_t kReadHeadWords = 2;

    int readChunk(std::uint32_t address, cc::ByteSpan bytes);
    int programPage(std::uint32_t address, cc::ByteView bytes);
    int beginAccess(std::uint32_t address, std::size_t length);

    SpiNorLink mLink;
    std::array<std::uint32_t, kReadHeadWords + kLongestRead / sizeof(std::uint32_t)> mBuffer{};
};

}  // namespace fs
