// The two names of a directory entry: the short one of 8 + 3 bytes, and the long one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fs::fat {

using ShortName = std::array<std::uint8_t, 11>;

constexpr std::size_t kLongestName = 255;
constexpr std::size_t kCharactersPerPart = 13;  // of a long name, in one entry

// The case bits of an entry.
constexpr std::uint8_t kLowerBase = 0x08;
constexpr std::uint8_t kLowerExtension = 0x10;
constexpr std::uint8_t kCaseBits = kLowerBase | kLowerExtension;
// Other systems use the other bits of byte 12, 0x20 among them for an entry whose short name is not its own: they are
// kept as they are. Earlier versions marked the old entry of a rename with 0x20, which fsck.fat takes for a bad short
// name when there is no long one; a mount still reads such a mark (see `RenameHalf`).
constexpr std::uint8_t kEarlierRenameMark = 0x20;

constexpr std::uint8_t kDeletedMark = 0xE5;
// A first byte that ends the directory: no entry after it counts, as in every other system.
constexpr std::uint8_t kEndMark = 0x00;

// A path component, as a directory stores it.
struct Name {
    std::u16string text;
    ShortName shortName{};
    std::uint8_t caseBits = 0;
    bool needsLong = false;  // the short name is then made up, and ends in two digits

    // Fails with kInvalid or kNameTooLong.
    [[nodiscard]] static Name of(std::string_view component);

    // How many entries it takes.
    [[nodiscard]] std::uint32_t slots() const;
};

[[nodiscard]] ShortName randomShortName();
[[nodiscard]] std::uint8_t checksumOf(const ShortName& name);
[[nodiscard]] bool isLegal(const ShortName& name);
[[nodiscard]] std::u16string displayForm(const ShortName& name, std::uint8_t caseBits);
// Only ASCII letters have a case.
[[nodiscard]] bool equalIgnoringCase(std::u16string_view left, std::u16string_view right);

}  // namespace fs::fat
