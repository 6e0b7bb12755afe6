/*
 * Turns a path component into the names that a directory stores, and short names back into text.
 * Name::of() trims and checks the component, has shorten() fill the base and then the extension,
 * and makes up part of the short name if the component does not fit one exactly. For a name that
 * needs no long one, caseBits carry the lower case, which displayForm() applies again.
 */
#include "fs/fat/names.h"

#include <algorithm>
#include <cstdlib>

#include "fs/port/failure.h"
#include "fs/volume/sector_buffer.h"

namespace fs::fat {
namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::uint8_t kEscapedMark = 0x05;  // stands for a first byte that would read as kDeletedMark
constexpr char16_t kCaseDistance = u'a' - u'A';

bool isLower(char16_t c) {
    return c >= u'a' && c <= u'z';
}

bool isUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

char16_t toUpper(char16_t c) {
    return isLower(c) ? static_cast<char16_t>(c - kCaseDistance) : c;
}

bool isOneOf(char16_t c, std::u16string_view set) {
    return set.find(c) != std::u16string_view::npos;
}

bool isForbidden(char16_t c) {
    return c < u' ' || isOneOf(c, u"\"*/:<>?\\|");
}

std::uint8_t randomCharacter() {
    // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): it only has to make collisions rare.
    return static_cast<std::uint8_t>("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[std::rand() % 36]);
}

// Fills the base or the extension. Other systems end a short name at its first space, so a name with spaces gets a
// long name, and its short one goes without them.
void shorten(std::u16string_view text, cc::ByteSpan field, std::uint8_t lowerBit, Name& name) {
    std::u16string packed(text);
    std::erase(packed, u' ');
    name.needsLong = name.needsLong || packed.size() < text.size();
    const std::u16string_view whole = packed;
    const std::u16string_view kept = whole.substr(0, field.size());
    const auto needsReplacing = [](char16_t c) { return isOneOf(c, u"+,.;=[]\x7F"); };
    std::ranges::transform(kept, field.begin(), [&](char16_t c) {
        return static_cast<std::uint8_t>(needsReplacing(c) ? u'_' : toUpper(c));
    });
    const bool hasLower = std::ranges::any_of(kept, isLower);
    name.caseBits |= hasLower ? lowerBit : 0;
    // A case bit covers a whole field, so "readme" needs just the bit, while "ReadMe" mixes cases
    // and needs a long name, as does a field with characters cut off or replaced.
    name.needsLong = name.needsLong || kept.size() < whole.size() || std::ranges::any_of(kept, needsReplacing) ||
                     (hasLower && std::ranges::any_of(kept, isUpper));
}

std::u16string displayField(cc::ByteView field, bool lower) {
    std::u16string text(field.begin(), field.end());
    text.erase(text.find_last_not_of(u' ') + 1);
    for (char16_t& c : text) {
        c = lower && isUpper(c) ? static_cast<char16_t>(c + kCaseDistance) : c;
    }
    return text;
}

}  // namespace

Name Name::of(std::string_view component) {
    // Trailing dots and spaces go, so "." and ".." come out empty and fail with kInvalid.
    const cc::ByteView bytes = cc::asBytes(component.substr(0, component.find_last_not_of(" .") + 1));
    Name name{.text = {bytes.begin(), bytes.end()}};
    require(!name.text.empty() && std::ranges::none_of(name.text, isForbidden), kInvalid);
    require(name.text.size() <= kLongestName, kNameTooLong);

    const std::u16string_view text = name.text;
    // The search starts at 1, so a leading dot begins no extension: ".profile" is all base.
    // Otherwise the first dot splits: "a.tar.gz" has the base "a" and the extension text "tar.gz",
    // which is cut to TAR.
    const std::size_t dot = text.find(u'.', 1);
    const cc::ByteSpan fields = name.shortName;
    name.shortName.fill(' ');
    shorten(text.substr(0, dot), fields.first(kBaseLength), kLowerBase, name);
    if (dot != std::u16string_view::npos) {
        shorten(text.substr(dot + 1), fields.subspan(kBaseLength), kLowerExtension, name);
    }
    if (name.needsLong) {
        // The long name keeps the case itself, so the bits are cleared. "My Letter.txt" was packed
        // to MYLETTER and TXT; it ends as MYL, three random characters, 01 and TXT.
        name.caseBits = 0;
        std::ranges::generate(fields.subspan(3, 3), randomCharacter);
        std::ranges::copy(cc::asBytes("01"), fields.begin() + 6);
    }
    fields[0] = fields[0] == kDeletedMark ? kEscapedMark : fields[0];
    return name;
}

std::uint32_t Name::slots() const {
    // One entry for the short name plus the parts of the long one: 14 characters need two parts,
    // hence 3 entries.
    return 1 + static_cast<std::uint32_t>(needsLong ? divideRoundingUp(text.size(), kCharactersPerPart) : 0);
}

ShortName randomShortName() {
    ShortName name{};
    std::ranges::generate(name, randomCharacter);
    return name;
}

std::uint8_t checksumOf(const ShortName& name) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : name) {
        // Rotates the sum right by one bit and adds the byte, modulo 256: after "A" it is 0x41,
        // which rotates to 0xA0, and "B" then makes it 0xE2.
        sum = static_cast<std::uint8_t>((sum << 7 | sum >> 1) + byte);
    }
    return sum;
}

bool isLegal(const ShortName& name) {
    // kEscapedMark is a control character and would fail the test, though it is legal as the first
    // byte.
    return std::none_of(name.begin() + (name[0] == kEscapedMark ? 1 : 0), name.end(),
                        [](char16_t c) { return isForbidden(c) || isLower(c) || isOneOf(c, u"[]\x7F"); });
}

std::u16string displayForm(const ShortName& name, std::uint8_t caseBits) {
    const cc::ByteView fields = name;
    // README and TXT with kLowerBase alone give "readme.TXT".
    std::u16string text = displayField(fields.first(kBaseLength), (caseBits & kLowerBase) != 0);
    if (name[0] == kEscapedMark) {
        text[0] = kDeletedMark;
    }
    const std::u16string extension = displayField(fields.subspan(kBaseLength), (caseBits & kLowerExtension) != 0);
    return extension.empty() ? text : text + u'.' + extension;
}

bool equalIgnoringCase(std::u16string_view left, std::u16string_view right) {
    return std::ranges::equal(left, right, {}, toUpper, toUpper);
}

}  // namespace fs::fat
