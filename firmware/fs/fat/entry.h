// The 32-byte entries of a directory.
#pragma once

#include "fs/api/file_status.h"
#include "fs/fat/geometry.h"
#include "fs/fat/names.h"

namespace fs::fat {

enum Attribute : std::uint8_t {
    kReadOnlyAttribute = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kLabel = 0x08,
    kLongNamePart = 0x0F,
    kDirectory = 0x10,
    kArchive = 0x20,
    kAllAttributes = 0x3F,
};

struct Stamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;

    [[nodiscard]] static Stamp of(std::int64_t secondsSince1970);
    [[nodiscard]] static Stamp now();
    [[nodiscard]] std::int64_t seconds() const;
    bool operator==(const Stamp&) const = default;
};

// The two halves of a rename that spans two sectors, until the old entry is gone: the old entry and the new one carry
// a mark in their access dates. A mark has month 15, which no system writes, and which fsck.fat and mtools leave alone;
// the rest of its date is a check of what both entries share and a PC's check leaves as it is (the attributes and the
// two times), and which half it marks. Some systems leave invalid dates such as 0xFFFF and 0xFFFE, so a date is a mark
// only where its check fits the entry, and the check is never all ones: another system's date, or the mark of an
// earlier version, is no mark and stays. A mount acts on marks only: it drops the old half of a pair, and gives the new
// half the clusters where a PC's check emptied it (docs/fat-volumes.md).
enum class RenameHalf : std::uint8_t { New, Old };

// A short entry. Of the other kinds, only the first byte of the name and the attributes mean the same.
struct Entry {
    ShortName name{};
    std::uint8_t attributes = 0;
    std::uint8_t caseBits = 0;
    std::uint8_t createdTenths = 0;
    Stamp created = {};
    std::uint16_t accessDate = 0;
    Stamp modified = {};
    Cluster first = 0;
    std::uint32_t size = 0;

    [[nodiscard]] static Entry create(std::uint8_t attributes);
    [[nodiscard]] static Entry decode(cc::ByteView bytes);
    void encode(cc::ByteSpan bytes) const;
    bool operator==(const Entry&) const = default;

    [[nodiscard]] bool isDirectory() const { return (attributes & kDirectory) != 0; }
    [[nodiscard]] bool isReadOnly() const { return (attributes & kReadOnlyAttribute) != 0; }
    [[nodiscard]] bool isLabel() const { return attributes == kLabel; }
    [[nodiscard]] bool isLongNamePart() const { return (attributes & kLongNamePart) == kLongNamePart; }
    [[nodiscard]] bool isDots() const;
    // The access date that marks this entry as that half of a rename.
    [[nodiscard]] std::uint16_t renameMark(RenameHalf half) const;
    [[nodiscard]] bool isOldHalf() const { return accessDate == renameMark(RenameHalf::Old); }
    [[nodiscard]] bool isNewHalf() const { return accessDate == renameMark(RenameHalf::New); }
    // Never used, deleted, or so damaged that it counts as that.
    [[nodiscard]] bool isFree(const Geometry& geometry) const;

    // A directory's "." with one dot, its ".." with two.
    [[nodiscard]] Entry withDots(std::size_t dots, Cluster target) const;

    [[nodiscard]] filestat_FS status() const;
    void setMode(std::uint16_t mode);
    void setTimes(std::int64_t access, std::int64_t modification);
    // Takes the two times and the mode.
    void setStatus(const filestat_FS& status);
};

// Writes one part of a long name. Parts count from 1.
void encodeLongNamePart(cc::ByteSpan bytes, const Name& name, std::uint32_t part);

// Puts a long name together from its parts, which are stored last first.
class LongName {
public:
    void add(cc::ByteView bytes);
    void clear() { mParts = 0; }
    // The number of parts if the name is whole and belongs to this short entry, else 0.
    [[nodiscard]] std::uint32_t partsFor(const Entry& entry) const;
    [[nodiscard]] const std::u16string& text() const { return mText; }

private:
    std::u16string mText;
    std::uint32_t mParts = 0;
    std::uint32_t mLatest = 0;
    std::uint8_t mChecksum = 0;
};

}  // namespace fs::fat
