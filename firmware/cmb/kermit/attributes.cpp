/*
 * Translates between a file's attributes and a data field made of tag, length and value. Decoding
 * skips tags it does not use and does not stop at the end tag, only where the field runs out.
 * Encoding writes type, exact size, date and end tag, in that order.
 */
#include "cmb/kermit/attributes.h"

#include <charconv>

#include "cmb/kermit/packet.h"

namespace cmb::hostinfra {
namespace {

constexpr char kSizeInUnits = '!';
constexpr char kFileType = '"';
constexpr char kDate = '#';
constexpr char kEncoding = '*';
constexpr char kExactSize = '1';
constexpr char kEndOfAttributes = '@';

constexpr std::uint32_t kSizeUnit = 1024;
constexpr std::size_t kLongestDate = 20;
constexpr std::size_t kRoomForDate = 44;

std::uint32_t numberIn(std::string_view text) {
    // from_chars accepts no leading blanks. The min covers a text of blanks only, where the search
    // returns npos. Without digits, or beyond 32 bits, the result is 0, since from_chars then
    // leaves `number` alone.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    std::uint32_t number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

std::string attribute(char tag, const std::string& value) {
    return std::string{tag, static_cast<char>(toChar(value.size()))} + value;
}

}  // namespace

KermitAttributes KermitAttributes::decode(cc::ByteView field) {
    KermitAttributes attributes;
    for (cc::ByteReader reader(field);;) {
        const auto tag = static_cast<char>(reader.u8());
        const std::string_view value = cc::asText(reader.take(unChar(reader.u8())));
        if (!reader.ok()) {
            return attributes;
        }
        // The exact size wins in either order: "3" in units gives 3072, and a later exact "2500"
        // replaces it.
        if (tag == kExactSize) {
            attributes.fileSize = numberIn(value);
        } else if (tag == kSizeInUnits && !attributes.fileSize) {
            attributes.fileSize = numberIn(value) * kSizeUnit;
        } else if (tag == kDate) {
            attributes.fileDate = value.substr(0, kLongestDate);
        } else if (tag == kFileType && (value.starts_with('A') || value.starts_with('B'))) {
            attributes.binary = value.starts_with('B');
        }
    }
}

cc::Bytes KermitAttributes::encode() const {
    // A file whose type is not known goes out as binary.
    std::string field =
        binary.value_or(true) ? attribute(kFileType, "B8") : attribute(kFileType, "AMJ") + attribute(kEncoding, "A");
    if (fileSize) {
        field += attribute(kExactSize, std::to_string(*fileSize));
    }
    const std::string date = attribute(kDate, fileDate.substr(0, kLongestDate));
    // At most this is 8 bytes for a text file's type and encoding, 12 for a ten-digit size and 22
    // for the date: 42.
    if (!fileDate.empty() && field.size() + date.size() <= kRoomForDate) {
        field += date;
    }
    field += attribute(kEndOfAttributes, "");
    return {field.begin(), field.end()};
}

}  // namespace cmb::hostinfra
