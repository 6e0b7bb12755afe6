// Media without a controller in between, for tests and fuzzers that need millions of operations.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <vector>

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

// A card with a write cache. Writes that no flush has followed may be lost at a power cut, each on its own, in any
// order. The write at the cut is torn between sectors, each of which is written whole or not at all, as a card writes
// them: it reports a sector done only once it has programmed all of it. A cut may also come while a flush runs: then
// the last write may have landed while earlier ones are lost.
class BareDisk final : public fs::SectorDevice {
public:
    static constexpr std::uint32_t kSectorSize = 512;

    struct PowerCut {
        std::uint64_t atWrite;         // counted in `writes`
        std::uint32_t sectorsWritten;  // of that write, cut to fewer than it has
        std::uint64_t lossSeed;        // 0: every write since the last flush survives
        bool duringFlush = false;      // then `atWrite` counts flushes, and no write is torn
    };

    explicit BareDisk(std::uint32_t sectors) : bytes(std::size_t{sectors} * kSectorSize) {}

    [[nodiscard]] std::uint32_t sectorCount() const { return static_cast<std::uint32_t>(bytes.size() / kSectorSize); }
    [[nodiscard]] cc::ByteSpan sector(std::uint32_t number) { return range(number, kSectorSize); }

    void read(std::uint32_t first, cc::ByteSpan sectors) override {
        fs::require(!isOff, fs::kIoError);
        if (onRead) {
            onRead(first, static_cast<std::uint32_t>(sectors.size() / kSectorSize));
        }
        std::ranges::copy(range(first, sectors.size()), sectors.begin());
    }

    void write(std::uint32_t first, cc::ByteView sectors) override {
        fs::require(!isOff, fs::kIoError);
        fs::require(writesLeft-- != 0, fs::kIoError);
        if (cut && !cut->duringFlush && cut->atWrite == writes) {
            const std::size_t kept = std::min<std::size_t>(cut->sectorsWritten, sectors.size() / kSectorSize - 1);
            keep(first, sectors.first(kept * kSectorSize));
            losePower();
            fs::fail(fs::kIoError);
        }
        ++writes;
        log.push_back({first, static_cast<std::uint32_t>(sectors.size() / kSectorSize)});
        keep(first, sectors);
    }

    void flush() override {
        fs::require(!isOff, fs::kIoError);
        if (cut && cut->duringFlush && cut->atWrite == flushes) {
            losePower();
            fs::fail(fs::kIoError);
        }
        ++flushes;
        flushLog.push_back(writes);
        mUnflushed.clear();
    }

    // Also what a cut does.
    void losePower() {
        std::mt19937_64 random(cut ? cut->lossSeed : 0);
        const bool losesSome = cut && cut->lossSeed != 0;
        // From the newest write back: a sector keeps the newest of its writes that survives.
        std::set<std::uint32_t> settled;
        for (auto write = mUnflushed.rbegin(); write != mUnflushed.rend(); ++write) {
            const auto& [number, before] = *write;
            if (!losesSome || settled.contains(number) || random() % 2 != 0) {
                settled.insert(number);
            } else {
                std::ranges::copy(before, sector(number).begin());
            }
        }
        mUnflushed.clear();
        isOff = true;
    }
    void powerOn() {
        isOff = false;
        cut.reset();
    }

    cc::Bytes bytes;
    std::uint64_t writes = 0;
    struct Write {
        std::uint32_t first;
        std::uint32_t count;
    };
    std::vector<Write> log;  // of every write that was carried out
    std::function<void(std::uint32_t first, std::uint32_t count)> onRead;
    std::uint64_t flushes = 0;
    std::vector<std::uint64_t> flushLog;           // of every flush that was carried out: the writes before it
    std::uint64_t writesLeft = ~std::uint64_t{0};  // before one fails, the power staying on
    std::optional<PowerCut> cut;
    bool isOff = false;

private:
    // The library's assertions end the program when a volume reaches beyond its device.
    cc::ByteSpan range(std::uint32_t first, std::size_t size) {
        return cc::ByteSpan(bytes).subspan(std::size_t{first} * kSectorSize, size);
    }

    void keep(std::uint32_t first, cc::ByteView sectors) {
        for (std::uint32_t i = 0; i < sectors.size() / kSectorSize; ++i) {
            const cc::ByteSpan target = sector(first + i);
            mUnflushed.emplace_back(first + i, cc::Bytes(target.begin(), target.end()));
            std::ranges::copy(sectors.subspan(std::size_t{i} * kSectorSize, kSectorSize), target.begin());
        }
    }

    std::vector<std::pair<std::uint32_t, cc::Bytes>> mUnflushed;  // each sector as it was before the write
};

}  // namespace test
