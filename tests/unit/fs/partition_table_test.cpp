/*
 * Checks which sectors of a card fs::findVolumePartition picks, using first sectors that
 * sectorWith builds byte by byte. Empty entries are passed over and the first one in use decides;
 * if that one is unusable, or the signature is missing, the answer is the whole card.
 */
#include "fs/mount/partition_table.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr std::uint32_t kCardSectors = 100'000;

struct TableEntry {
    std::uint8_t status;
    std::uint8_t type;
    std::uint32_t first;
    std::uint32_t count;
};

struct Case {
    const char* what;
    std::vector<TableEntry> entries;
    fs::Partition expected;
};

// Laid out by hand, as the table's description has it.
cc::Bytes sectorWith(const std::vector<TableEntry>& entries) {
    cc::Bytes sector(512);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry takes 16 bytes, so the second begins at 462, and four fit before the signature
        // at 510. Entries that are not given stay zero and count as empty.
        const std::size_t at = 446 + 16 * i;
        sector[at] = entries[i].status;
        sector[at + 4] = entries[i].type;
        cc::storeLe(cc::ByteSpan(sector).subspan(at + 8), entries[i].first);
        cc::storeLe(cc::ByteSpan(sector).subspan(at + 12), entries[i].count);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

TEST(PartitionTable, TheFirstEntryInUseDecides) {
    constexpr fs::Partition kWholeCard{0, kCardSectors};
    // The entry beyond the card ends at 2048 + 97953 = 100001, one sector too far. The one that
    // wraps ends at 0xFFFFFFFF + 2 = 1 in 32 bits, so a plain sum would seem to fit.
    const Case kCases[] = {
        {"first entry", {{0x80, 0x0C, 8192, 90'000}}, {8192, 90'000}},
        {"not marked bootable", {{0x00, 0x06, 63, 1000}}, {63, 1000}},
        {"first empty by type", {{0, 0, 1, 5}, {0, 0x0B, 2048, 4096}}, {2048, 4096}},
        {"first empty by count", {{0, 0x0C, 1, 0}, {0, 0x0B, 2048, 4096}}, {2048, 4096}},
        {"status other than bootable", {{0x01, 0x0C, 2048, 4096}, {0, 0x0B, 8192, 4096}}, kWholeCard},
        {"beyond the card", {{0, 0x0C, 2048, kCardSectors - 2047}}, kWholeCard},
        {"ends exactly at the card's end", {{0, 0x0C, 2048, kCardSectors - 2048}}, {2048, kCardSectors - 2048}},
        {"a foreign type first", {{0, 0xEE, 1, 1000}, {0, 0x0C, 2048, 4096}}, kWholeCard},
        {"no entry", {}, kWholeCard},
        {"wraps round", {{0, 0x0C, 0xFFFFFFFF, 2}}, kWholeCard},
    };
    for (const auto& [what, entries, expected] : kCases) {
        const fs::Partition found = fs::findVolumePartition(sectorWith(entries), kCardSectors);
        EXPECT_EQ(found.firstSector, expected.firstSector) << what;
        EXPECT_EQ(found.sectorCount, expected.sectorCount) << what;
    }
}

TEST(PartitionTable, ASectorWithoutTheSignatureIsTheWholeCard) {
    // This entry lies within the card and has an accepted type, so the damaged signature alone
    // decides.
    cc::Bytes sector = sectorWith({{0x80, 0x0C, 8192, 4096}});
    sector[511] = 0;
    const fs::Partition found = fs::findVolumePartition(sector, kCardSectors);
    EXPECT_EQ(found.firstSector, 0U);
    EXPECT_EQ(found.sectorCount, kCardSectors);
}

}  // namespace
