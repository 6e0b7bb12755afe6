// The sector that says in which state a flash volume is, and where its tables and its free chain begin.
#pragma once

#include <cstdint>
#include <optional>

#include "cc/bytes.h"
#include "fs/flash_volume/geometry.h"

namespace fs::fvol {

enum class ControlState : std::uint8_t {
    Committing = 0,  // the working table is in force
    Clean = 1,       // both tables are equal
    Changing = 2,    // the committed table is in force
    Formatting = 3,
};

struct FreeChainEnds {
    Block first = 0;
    Block last = 0;
    std::uint32_t count = 0;
};

// What a commit makes durable, apart from the contents of the tables.
struct VolumeRoots {
    std::uint32_t nextSerial = 0;
    std::uint32_t nextNameKey = 0;
    Block nameTable = 0;
    Block entryTable = 0;
    Block recordTable = 0;
    FreeChainEnds freeChain;
    std::uint32_t removalList = 0;
};

struct ControlSector {
    static constexpr std::uint32_t kCurrentFormat = 202000;
    static constexpr std::uint32_t kPreviousFormat = 101200;  // one copy, without sequence number and CRC
    static constexpr std::uint32_t kSmallestSize = 76;

    std::uint32_t format = kCurrentFormat;
    ControlState state = ControlState::Formatting;
    std::uint32_t sectorSize = 0;
    std::uint32_t sectorsPerBlock = 0;
    std::uint32_t sectorsBeforeData = 0;
    std::uint32_t blockCount = 0;
    VolumeRoots roots = {};
    std::uint32_t sequence = 0;

    // Nothing unless the sector is intact and its values can belong to a volume of that geometry.
    static std::optional<ControlSector> decode(cc::ByteView sector, const Geometry& installed);
    void encode(cc::ByteSpan sector) const;

    [[nodiscard]] bool isPreviousLayout() const { return format == kPreviousFormat; }
};

}  // namespace fs::fvol
