#include "fieldbus/common/util/ip_address.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <functional>
#include <optional>
#include <string_view>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "cc/bytes.h"

namespace fieldbus::common::util {
namespace {

using cc::Bytes;

constexpr std::size_t kDigitsOfByte = 3;
constexpr std::size_t kDigitsOfGroup = 4;

std::vector<std::string> splitAt(std::string_view text, const char* separator) {
    std::vector<std::string> fields;
    boost::split(fields, text, boost::is_any_of(separator));
    return fields;
}

template <typename Number>
std::optional<Number> parseField(const std::string& field, std::size_t maxDigits, int base) {
    Number number{};
    const char* const end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, number, base);
    return error == std::errc{} && stop == end && field.size() <= maxDigits ? std::optional{number} : std::nullopt;
}

std::optional<Bytes> parseV4(std::string_view text) {
    Bytes bytes;
    for (const std::string& field : splitAt(text, ".")) {
        const auto byte = parseField<std::uint8_t>(field, kDigitsOfByte, 10);
        if (!byte || (field.size() == kDigitsOfByte && field.front() == '0')) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
    }
    return bytes.size() == IpAddress::kV4Size ? std::optional{bytes} : std::nullopt;
}

std::optional<Bytes> parseGroups(std::string_view text) {
    Bytes bytes;
    if (text.empty()) {
        return bytes;
    }
    for (const std::string& field : splitAt(text, ":")) {
        const auto group = parseField<std::uint16_t>(field, kDigitsOfGroup, 16);
        if (!group) {
            return std::nullopt;
        }
        bytes.resize(bytes.size() + sizeof *group);
        cc::storeBe(cc::ByteSpan(bytes).last(sizeof *group), *group);
    }
    return bytes;
}

std::optional<Bytes> parseV6(std::string_view text) {
    constexpr std::string_view kGap = "::";
    const std::size_t gap = text.find(kGap);
    auto head = parseGroups(text.substr(0, gap));
    if (gap == std::string_view::npos) {
        return head && head->size() == IpAddress::kV6Size ? head : std::nullopt;
    }
    const auto tail = parseGroups(text.substr(gap + kGap.size()));
    if (!head || !tail || head->size() + tail->size() >= IpAddress::kV6Size) {
        return std::nullopt;
    }
    head->resize(IpAddress::kV6Size - tail->size());
    head->insert(head->end(), tail->begin(), tail->end());
    return head;
}

template <typename Operation>
IpAddress combine(const IpAddress& a, const IpAddress& b, Operation operation) {
    Bytes bytes(a.bytes().size());
    std::transform(a.bytes().begin(), a.bytes().end(), b.bytes().begin(), bytes.begin(), operation);
    return IpAddress(bytes);
}

IpAddress maskOf(std::size_t prefixLength, std::size_t size) {
    if (prefixLength == 0 || prefixLength > size * CHAR_BIT) {
        return IpAddress();
    }
    Bytes bytes(size);
    for (std::size_t bit = 0; bit < prefixLength; ++bit) {
        bytes[bit / CHAR_BIT] |= static_cast<std::uint8_t>(0x80U >> (bit % CHAR_BIT));
    }
    return IpAddress(bytes);
}

}  // namespace

bool isValidIpV4string(const std::string& text) {
    return parseV4(text).has_value();
}

IpAddress::IpAddress(std::uint32_t value) : mBytes(kV4Size) {
    cc::storeBe(mBytes, value);
}

IpAddress::IpAddress(const std::string& text) {
    if (!PToN(text, mBytes)) {
        mBytes.resize(kV4Size);
    }
}

IpAddress::IpAddress(const Bytes& bytes)
    : mBytes(bytes.size() == kV4Size || bytes.size() == kV6Size ? bytes : Bytes(kV4Size)) {}

bool IpAddress::PToN(const std::string& text, Bytes& out) {
    const bool isV6 = text.find(':') != std::string::npos;
    out = (isV6 ? parseV6(text) : parseV4(text)).value_or(Bytes{});
    return !out.empty();
}

bool IpAddress::isUnspecified() const {
    return std::all_of(mBytes.begin(), mBytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

IpAddress operator|(const IpAddress& a, const IpAddress& b) {
    return a.isV4() == b.isV4() ? combine(a, b, std::bit_or<std::uint8_t>{}) : a;
}

IpAddress operator&(const IpAddress& a, const IpAddress& b) {
    return a.isV4() == b.isV4() ? combine(a, b, std::bit_and<std::uint8_t>{}) : IpAddress();
}

IpNetMask::IpNetMask(const IpAddress& mask) : mPrefixLength(0) {
    for (const std::uint8_t byte : mask.bytes()) {
        mPrefixLength = static_cast<std::uint8_t>(mPrefixLength + std::popcount(byte));
    }
}

IpAddress IpNetMask::getAsV4() const {
    return maskOf(mPrefixLength, IpAddress::kV4Size);
}

IpAddress IpNetMask::getAsV6() const {
    return maskOf(mPrefixLength, IpAddress::kV6Size);
}

bool IpNetAddress::isValid() const {
    return !address.isUnspecified() && !getNetMaskAsIpAddress().isUnspecified();
}

IpAddress IpNetAddress::getNetMaskAsIpAddress() const {
    return address.isV4() ? mask.getAsV4() : mask.getAsV6();
}

}  // namespace fieldbus::common::util
