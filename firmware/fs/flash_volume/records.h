// The two kinds of fixed-size record. A directory entry gives a name to a file record; a file may have several.
#pragma once

#include <cstdint>
#include <string_view>

#include "fs/flash_volume/geometry.h"
#include "fs/port/port.h"

namespace fs::fvol {

using RecordId = std::uint32_t;

constexpr EntryId kRootEntry = 0;

[[nodiscard]] std::uint32_t nameHash(std::string_view name);

struct DirectoryEntry {
    static constexpr std::uint8_t kDirectory = 0x01;
    static constexpr std::uint8_t kFile = 0x02;

    // In place of `previous`: removed while it was open. `next` then links the removal list.
    static constexpr EntryId kRemoved = 0xFFFFFFFE;

    std::uint8_t type = 0;
    std::uint32_t nameKey = 0;
    EntryId next = kNone;
    EntryId previous = kNone;
    RecordId record = 0;
    EntryId parent = kNone;
    std::uint32_t nameHash = 0;
    std::uint32_t namePage = 0;

    [[nodiscard]] bool isDirectory() const { return (type & kDirectory) != 0; }
    [[nodiscard]] bool isRemoved() const { return previous == kRemoved; }

    static std::uint32_t storedSize(const Geometry& geometry);
    static DirectoryEntry decode(cc::ByteView bytes, const Geometry& geometry);
    void encode(cc::ByteSpan bytes, const Geometry& geometry) const;
};

struct FileRecord {
    std::uint8_t links = 1;
    std::uint16_t owner = 0;
    std::uint16_t group = 0;
    std::uint16_t mode = 0;
    std::uint32_t modificationTime = 0;
    std::uint32_t accessTime = 0;
    std::uint32_t count = 0;  // a file's whole blocks, a directory's entries
    std::uint32_t serial = 0;
    std::uint32_t attributes = 0;
    Block endBlock = kNone;       // the last block, if it is partly filled
    std::uint32_t endOffset = 0;  // the bytes in it
    std::uint32_t first = kNone;  // a file's blocks, a directory's entries
    std::uint32_t last = kNone;

    bool operator==(const FileRecord&) const = default;

    // Of a file. `last` must be right before the size is set.
    [[nodiscard]] std::uint32_t size(const Geometry& geometry) const;
    void setSize(std::uint32_t size, const Geometry& geometry);

    static std::uint32_t storedSize(const Geometry& geometry);
    static FileRecord decode(cc::ByteView bytes, const Geometry& geometry);
    void encode(cc::ByteSpan bytes, const Geometry& geometry) const;
};

}  // namespace fs::fvol
