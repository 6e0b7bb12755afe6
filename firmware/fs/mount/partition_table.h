// The partition table in sector 0 of a card.
#pragma once

#include <cstdint>

#include "cc/bytes.h"

namespace fs {

struct Partition {
    std::uint32_t firstSector;
    std::uint32_t sectorCount;
};

// The first partition; or the whole card, when the sector holds no table or that entry makes no sense.
[[nodiscard]] Partition findVolumePartition(cc::ByteView sector0, std::uint32_t cardSectors);

}  // namespace fs
