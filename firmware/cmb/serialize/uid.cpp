#include "cmb/serialize/uid.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "cc/text.h"

namespace cmb {
namespace {

constexpr std::size_t kUpperDigits = 8;
constexpr std::size_t kDigits = 2 * Uid::kSize;

template <typename T>
bool parseHex(std::string_view digits, T& value) {
    const char* end = digits.data() + digits.size();
    return std::from_chars(digits.data(), end, value, 16).ptr == end;
}

}  // namespace

Uid::Uid(const std::string& text) {
    const std::string_view digits = text;
    if (digits.size() != kDigits || !parseHex(digits.substr(0, kUpperDigits), mUpper) ||
        !parseHex(digits.substr(kUpperDigits), mLower)) {
        throw std::invalid_argument("Not Convertable argument (" + text + ")");
    }
}

std::string Uid::str() const {
    return cc::format("%08X%016llX", static_cast<unsigned>(mUpper), static_cast<unsigned long long>(mLower));
}

cc::TextStream& operator<<(cc::TextStream& stream, const Uid& uid) {
    return stream << uid.str();
}

void loadLocalNodeUid(std::span<const std::uint8_t, Uid::kSize> identity) {
    if (UID_LOCAL_NODE != UID_ZERO) {
        return;
    }
    const Uid uid(cc::loadBe<std::uint32_t>(identity),
                  cc::loadBe<std::uint64_t>(identity.subspan(sizeof(std::uint32_t))));
    UID_LOCAL_NODE = uid == UID_ZERO ? UID_DEFAULT_NODE : uid;
}

}  // namespace cmb
