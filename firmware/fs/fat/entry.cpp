/*
 * Converts directory entries between their bytes on disk and Entry, and translates their dates,
 * modes and long names. decode and encode walk the same fields in the same order and must change
 * together. A long name is written part by part by encodeLongNamePart; when reading, LongName
 * gathers the parts in disk order, and partsFor then decides whether they belong to the short
 * entry that follows. renameMark derives an access date that ties an entry to one half of a
 * rename.
 */
#include "fs/fat/entry.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "cc/crc.h"
#include "fs/port/port.h"
#include "fs/volume/sector_buffer.h"

namespace fs::fat {
namespace {

namespace chrono = std::chrono;

constexpr int kFirstYear = 1980;

constexpr std::uint16_t kModeReadOnly = 0444;
constexpr std::uint16_t kModeWriteOrExecute = 0333;
constexpr std::uint16_t kModeSystem = 0x800;
constexpr std::uint16_t kModeHidden = 0x1000;

constexpr std::uint8_t kLastPart = 0x40;
constexpr std::size_t kMostParts = divideRoundingUp(kLongestName, kCharactersPerPart);
constexpr std::size_t kAttributesOffset = 11;
constexpr std::size_t kChecksumOffset = 13;
// A rename's mark: month 15 of an access date, whose year and day hold an 11-bit check and the half.
constexpr std::uint16_t kMarkMonth = 15;
constexpr std::uint32_t kMarkChecks = 2047;  // so that a check is never 0x7FF, as in 0xFFFF and 0xFFFE
constexpr std::uint32_t kMarkDayBits = 4;

// The gaps are the attributes, type and checksum at 11 to 13, and the cluster field at 26 and 27.
constexpr std::size_t kCharacterOffsets[kCharactersPerPart] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace

// Years count from 1980 in seven bits, so 1980 to 2107 can be held, and seconds are halved. 3
// March 2024, 10:20:31 gives the date 44 << 9 | 3 << 5 | 3 = 22627 and the time 10 << 11 | 20 << 5
// | 15 = 21135, which reads back as 10:20:30.
Stamp Stamp::of(std::int64_t secondsSince1970) {
    const chrono::sys_seconds moment{chrono::seconds(secondsSince1970)};
    const auto midnight = chrono::floor<chrono::days>(moment);
    const chrono::year_month_day day(midnight);
    const auto second = static_cast<unsigned>((moment - midnight).count());
    const auto years = static_cast<unsigned>(static_cast<int>(day.year()) - kFirstYear);
    return {static_cast<std::uint16_t>(second / 3600 << 11 | second / 60 % 60 << 5 | second % 60 / 2),
            static_cast<std::uint16_t>(years << 9 | unsigned{day.month()} << 5 | unsigned{day.day()})};
}

Stamp Stamp::now() {
    return of(clockSeconds);
}

std::int64_t Stamp::seconds() const {
    // The disk can hold month 0 or 13 to 15, and a rename mark has 15, so the month is clamped to
    // keep the conversion defined. A day that the month lacks carries over: an all-zero date
    // becomes 31 December 1979.
    const chrono::sys_days day =
        chrono::year(kFirstYear + (date >> 9)) / std::clamp(date >> 5 & 15, 1, 12) / (date & 31);
    return chrono::seconds(day.time_since_epoch()).count() +
           ((time >> 11) * 3600 + (time >> 5 & 63) * 60 + (time & 31) * 2);
}

Entry Entry::create(std::uint8_t attributes) {
    const Stamp now = Stamp::now();
    return {.attributes = attributes, .created = now, .accessDate = now.date, .modified = now};
}

Entry Entry::decode(cc::ByteView bytes) {
    cc::ByteReader reader(bytes);
    const auto half = [&] { return reader.le<std::uint16_t>(); };
    Entry entry;
    reader.copyTo(entry.name);
    entry.attributes = reader.u8();
    entry.caseBits = reader.u8();
    entry.createdTenths = reader.u8();
    // Braces evaluate from left to right, which is what reads the time before the date.
    entry.created = {half(), half()};
    entry.accessDate = half();
    // The cluster number is split on disk: its high half comes before the modification stamp, its
    // low half after.
    entry.first = Cluster{half()} << 16;
    entry.modified = {half(), half()};
    entry.first |= half();
    entry.size = reader.le<std::uint32_t>();
    return entry;
}

void Entry::encode(cc::ByteSpan bytes) const {
    cc::ByteWriter writer(bytes);
    writer.bytes(name).u8(attributes).u8(caseBits).u8(createdTenths).le(created.time).le(created.date).le(accessDate);
    writer.le(static_cast<std::uint16_t>(first >> 16)).le(modified.time).le(modified.date);
    writer.le(static_cast<std::uint16_t>(first)).le(size);
}

// The check covers the attributes and the creation and modification stamps, so changing one of
// them afterwards makes the mark stale. Name, cluster and size are left out, so a half that was
// emptied still fits its mark. A check of 1000 gives year bits 62 and day bits 8 << 1, and with
// month 15 the old half's mark is 32241.
std::uint16_t Entry::renameMark(RenameHalf half) const {
    std::array<std::uint8_t, 10> shared{};
    cc::ByteWriter(shared).u8(attributes).u8(createdTenths).le(created.time).le(created.date);
    cc::ByteWriter(cc::ByteSpan(shared).subspan(6)).le(modified.time).le(modified.date);
    const std::uint32_t check = cc::Crc32::of(shared) % kMarkChecks;
    return static_cast<std::uint16_t>((check >> kMarkDayBits) << 9 | kMarkMonth << 5 |
                                      (check & ((1U << kMarkDayBits) - 1)) << 1 | (half == RenameHalf::Old ? 1U : 0U));
}

bool Entry::isDots() const {
    return name[0] == '.' && (name == withDots(1, 0).name || name == withDots(2, 0).name);
}

bool Entry::isFree(const Geometry& geometry) const {
    if (name[0] == 0 || name[0] == kDeletedMark || attributes > kAllAttributes) {
        return true;
    }
    // Has to come before the tests below, because a long-name part keeps characters where other
    // entries have cluster and size.
    if (isLabel() || isLongNamePart()) {
        return false;
    }
    // Damaged entries count as free too, so makeRoom may reuse their slots. With 4096-byte
    // clusters and a limit of 1000, a size of 4096000 is too large, while 4095999 passes.
    return (first != 0 && !geometry.isCluster(first)) || size / geometry.clusterSize() >= geometry.clusterLimit ||
           !isLegal(name);
}

// Attributes and dates stay, so a folder's own entry yields dot entries that are directories as
// well.
Entry Entry::withDots(std::size_t dots, Cluster target) const {
    Entry copy = *this;
    copy.name.fill(' ');
    std::fill_n(copy.name.begin(), dots, '.');
    copy.caseBits = 0;
    copy.first = target;
    return copy;
}

filestat_FS Entry::status() const {
    const auto when = [&](Attribute attribute, int bits) { return (attributes & attribute) != 0 ? bits : 0; };
    const int mode = (isReadOnly() ? kModeReadOnly : kModePermissions) | when(kHidden, kModeHidden) |
                     when(kSystem, kModeSystem) | when(kDirectory, kModeDirectory);
    // Not unique: only the low 16 bits of the cluster and four bits of the creation time go in,
    // and empty files all have cluster 0.
    return {.serial = (created.time & 0xFU) << 16 | (first & 0xFFFF),
            .size = isDirectory() ? 0 : size,
            .accessTime = Stamp{modified.time, accessDate}.seconds(),
            .modificationTime = modified.seconds(),
            .changeTime = created.seconds(),
            .mode = static_cast<std::uint16_t>(mode)};
}

void Entry::setMode(std::uint16_t mode) {
    // Read-only needs every write and execute bit to be clear: 0444 sets it, 0644 and 0555 do not.
    // Attributes other than these three are kept.
    const int bits = ((mode & kModeWriteOrExecute) == 0 ? kReadOnlyAttribute : 0) |
                     ((mode & kModeSystem) != 0 ? kSystem : 0) | ((mode & kModeHidden) != 0 ? kHidden : 0);
    attributes = static_cast<std::uint8_t>((attributes & ~(kReadOnlyAttribute | kSystem | kHidden)) | bits);
}

void Entry::setTimes(std::int64_t access, std::int64_t modification) {
    accessDate = Stamp::of(access).date;
    modified = Stamp::of(modification);
}

void Entry::setStatus(const filestat_FS& status) {
    setTimes(status.accessTime, status.modificationTime);
    setMode(status.mode);
}

// Parts count from 1. A 20-character name takes two: part 2 is numbered 0x42 and holds characters
// 13 to 19, the terminator, then 0xFFFF as filler.
void encodeLongNamePart(cc::ByteSpan bytes, const Name& name, std::uint32_t part) {
    std::ranges::fill(bytes, std::uint8_t{0});
    bytes[0] = static_cast<std::uint8_t>(part | (part + 1 == name.slots() ? kLastPart : 0));
    bytes[kAttributesOffset] = kLongNamePart;
    bytes[kChecksumOffset] = checksumOf(name.shortName);
    std::size_t index = (part - 1) * kCharactersPerPart;
    for (const std::size_t offset : kCharacterOffsets) {
        // The string's terminator is stored too, if there is room for it.
        cc::storeLe<std::uint16_t>(bytes.subspan(offset), index <= name.text.size() ? name.text[index] : 0xFFFF);
        ++index;
    }
}

// Parts arrive highest first, so the one marked as last starts a new name and the others go in
// front of its text. Each must be numbered one below its predecessor and carry the same checksum,
// or the name is dropped. Only the part marked as last may contain a terminator.
void LongName::add(cc::ByteView bytes) {
    std::u16string characters;
    for (const std::size_t offset : kCharacterOffsets) {
        characters += static_cast<char16_t>(cc::loadLe<std::uint16_t>(bytes.subspan(offset)));
    }
    const std::size_t end = characters.find(u'\0');
    const std::uint32_t part = bytes[0] & ~std::uint32_t{kLastPart};
    const bool inRange = part >= 1 && part <= kMostParts;
    if (inRange && (bytes[0] & kLastPart) != 0) {
        mParts = part;
        mChecksum = bytes[kChecksumOffset];
        mText = characters.substr(0, end);
    } else if (inRange && mParts != 0 && part + 1 == mLatest && bytes[kChecksumOffset] == mChecksum &&
               end == std::u16string::npos) {
        mText.insert(0, characters);
    } else {
        clear();
    }
    mLatest = part;
}

// The run must have come down to part 1, and its checksum must match the short name, which fails
// if the entry was renamed without its long name. On 0, callers treat the entry as having no long
// name.
std::uint32_t LongName::partsFor(const Entry& entry) const {
    return mLatest == 1 && !mText.empty() && checksumOf(entry.name) == mChecksum ? mParts : 0;
}

}  // namespace fs::fat
