// Making blocks, and reading back all that a storage holds.
#pragma once

#include <string>

#include "cal/eeprom/eeprom_interface.h"
#include "cc/crc.h"

namespace cal {

inline cc::Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

inline cc::Bytes operator+(cc::Bytes left, const cc::Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The header is a tag, the CRC and the size, the last two in little-endian order. Only a tag of
// four characters fills the 12 bytes exactly.
inline cc::Bytes record(std::string_view tag, std::uint32_t crc, std::uint32_t size) {
    cc::Bytes bytes(12);
    cc::ByteWriter(bytes).bytes(cc::asBytes(tag)).le(crc).le(size);
    return bytes;
}

// The CRC covers the data alone, not the header. Five bytes of data make an image of 17. A test
// that wants a wrong CRC or size can put record() in front of the data itself.
inline cc::Bytes blockImage(std::string_view tag, const cc::Bytes& data) {
    return record(tag, cc::Crc32::of(data), static_cast<std::uint32_t>(data.size())) + data;
}

inline bool insert(IPartition& partition, std::size_t index, const cc::Bytes& image) {
    return partition.insertBlock(static_cast<unsigned>(index), image.data(), static_cast<std::uint32_t>(image.size()));
}

inline bool append(IPartition& partition, const cc::Bytes& image) {
    return insert(partition, partition.blocks().size(), image);
}

// Scans anew, and lists "tag:data" for each forward block and "<data" for each reverse one; "!" marks a wrong CRC.
inline std::string contentsOf(IPartition& partition) {
    std::string text;
    partition.initBlocks();
    const auto describe = [](const BlockHeader& header, const cc::Bytes& data) {
        return std::string(cc::asText(data)) + (header.accepts(cc::Crc32::of(data)) ? " " : "! ");
    };
    for (const auto& block : partition.blocks()) {
        // The size comes from the stored header and may be damaged, so the partition's size limits
        // the buffer. It is then cut to the count that read() returns, so a block that ends early
        // is listed with the data it has.
        cc::Bytes data(std::min(block->header().size, partition.size()));
        data.resize(block->read(BlockHeader::kSize, data.data(), static_cast<std::uint32_t>(data.size())));
        text += std::string(cc::asText(block->header().encode()).substr(0, 4)) + ':' + describe(block->header(), data);
    }
    for (const auto& block : partition.reverseBlocks()) {
        text += '<' + describe(block->header(), block->data());
    }
    return text;
}

// From the table on, as after a restart.
inline std::string contentsOf(IEeprom& storage) {
    // Each partition stands in brackets and each block ends with a space: a partition with one
    // sound block "ABCD" holding "hi" gives "[ABCD:hi ]".
    std::string text;
    for (const auto& partition : storage.initPartitions(false)) {
        text += '[' + contentsOf(*partition) + ']';
    }
    return text;
}

}  // namespace cal
