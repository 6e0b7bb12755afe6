#include "libzelt/crypto/encoding.h"

#include <mbedtls/base64.h>

#include "libzelt/core/text.h"
#include "libzelt/crypto/digest.h"

namespace zelt::crypto {

std::string base64(byte_view data) {
    bytes text((data.size() + 2) / 3 * 4 + 1);
    std::size_t length = 0;
    ZELT_CHECK(mbedtls_base64_encode(text.data(), text.size(), &length, data.data(), data.size()));
    return std::string(cc::asText(byte_view(text).first(length)));
}

std::string armour(const armour_lines& lines, byte_view data) {
    constexpr std::size_t line_length = 64;
    const std::string encoded = base64(data);
    std::string text(lines.begin);
    for (std::size_t offset = 0; offset < encoded.size(); offset += line_length) {
        text.append(encoded, offset, line_length).push_back('\n');
    }
    text.append(lines.end);
    return text;
}

bool is_armoured(byte_view data) {
    constexpr std::string_view dashes = "-----";
    return data.size() > dashes.size() && cc::asText(data).starts_with(dashes);
}

std::string hash_text(byte_view data) {
    return std::string(hash_text_prefix) + base64(sha256({data}));
}

std::string key_label(byte_view key) {
    constexpr std::size_t label_length = 19;
    return hash_text(key).substr(0, label_length);
}

}  // namespace zelt::crypto
