// Media without a controller in between, for tests and fuzzers that need millions of operations.
#pragma once

#include <algorithm>
#include <functional>

#include "fs/drivers/flash_chip.h"
#include "fs/port/failure.h"
#include "fs/volume/sector_device.h"
#include "sim/devices/nor_operation.h"

namespace test {

// The cells of the chip model, reached directly.
class BareChip final : public fs::FlashChip {
public:
    BareChip(std::uint32_t blocks, std::uint32_t blockSize)
        : cells(blocks * blockSize, kErased), erases(blocks), region{"nor", blocks * blockSize, blockSize, 0} {}

    [[nodiscard]] std::uint32_t size() const override { return region.size; }

    int read_data(std::uint32_t address, cc::ByteSpan bytes) override {
        std::ranges::copy(cc::ByteView(cells).subspan(address, bytes.size()), bytes.begin());
        unstable.blur(address, bytes);
        return broken ? fs::kFlashError : 0;
    }

    int write_data(std::uint32_t address, cc::ByteView bytes) override {
        return carryOut({address, static_cast<std::uint32_t>(bytes.size()), {bytes.begin(), bytes.end()}});
    }

    int eraseBlock(std::uint32_t address) override {
        ++erases.at(address / region.eraseBlockSize);
        return carryOut({address, region.eraseBlockSize, {}});
    }

    cc::Bytes cells;
    sim::UnstableBits unstable;
    std::vector<std::uint32_t> erases;
    fs::FlashRegion region;  // all of it
    std::function<void(const sim::NorOperation&)> onOperation;
    bool broken = false;

private:
    int carryOut(const sim::NorOperation& operation) {
        if (broken) {
            return fs::kFlashError;
        }
        if (onOperation) {
            onOperation(operation);
        }
        operation.apply(cells, unstable);
        return 0;
    }
};

class BareDisk final : public fs::SectorDevice {
public:
    static constexpr std::uint32_t kSectorSize = 512;

    explicit BareDisk(std::uint32_t sectors) : bytes(std::size_t{sectors} * kSectorSize) {}

    [[nodiscard]] std::uint32_t sectorCount() const { return static_cast<std::uint32_t>(bytes.size() / kSectorSize); }
    [[nodiscard]] cc::ByteSpan sector(std::uint32_t number) { return range(number, kSectorSize); }

    void read(std::uint32_t first, cc::ByteSpan sectors) override {
        std::ranges::copy(range(first, sectors.size()), sectors.begin());
    }

    void write(std::uint32_t first, cc::ByteView sectors) override {
        fs::require(writesLeft-- != 0, fs::kIoError);
        ++writes;
        std::ranges::copy(sectors, range(first, sectors.size()).begin());
    }

    cc::Bytes bytes;
    std::uint64_t writes = 0;
    std::uint64_t writesLeft = ~std::uint64_t{0};  // before one fails

private:
    // The library's assertions end the program when a volume reaches beyond its device.
    cc::ByteSpan range(std::uint32_t first, std::size_t size) {
        return cc::ByteSpan(bytes).subspan(std::size_t{first} * kSectorSize, size);
    }
};

}  // namespace test
