// A change of the partition table on its way to the device (docs/eeprom.md, "Changing the table").
//
// A change moves blocks over the places of others, so it is written twice: first whole, as a record in bytes that
// neither the old layout nor the new one uses, and only then in place. Byte 3 of the table, which earlier code wrote as
// 0 and never read, names the record's 64-byte page while the change is under way. It names it with a single bit, so
// that a write of it that a reset tears leaves it naming the record or nothing.
#pragma once

#include <optional>
#include <vector>

#include "cal/eeprom/block_header.h"

namespace cal {

// Bytes to be written at an offset of the device.
struct ByteRun {
    std::uint32_t offset = 0;
    cc::Bytes bytes;
};

struct TableChange {
    static constexpr std::uint32_t kMarkOffset = 3;
    static constexpr std::uint32_t kPageSize = 64;
    static constexpr std::uint32_t kTag = blockTag("tpch");

    // The new table as it stays when the change is done, with a byte 3 of 0.
    cc::Bytes table;
    // Every byte beyond the new table that the change writes, in order of offset.
    std::vector<ByteRun> runs;

    // What turns the device's contents `before` into `after`, whose table takes the first `tableSize` bytes.
    static TableChange between(cc::ByteView before, cc::ByteView after, std::uint32_t tableSize);

    // A block record tagged "tpch", whose CRC covers the data that follow it.
    cc::Bytes encode() const;
    // Empty unless `record` begins with a whole record of a change; it may run on past its end.
    static std::optional<TableChange> decode(cc::ByteView record);

    // The offsets at which a record can lie, each named by one bit of byte 3: pages 1, 2, 4 and on to 128.
    static std::vector<std::uint32_t> places();
    static std::uint8_t markOf(std::uint32_t place);
    // Empty for a byte 3 that names no place, such as the 0 of a table at rest.
    static std::optional<std::uint32_t> placeOf(std::uint8_t mark);
};

}  // namespace cal
