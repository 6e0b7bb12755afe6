// The symmetric keys of a key store.
#include <charconv>

#include "cc/text.h"
#include "libzelt/config/secrets.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/encoding.h"
#include "libzelt/crypto/random.h"
#include "libzelt/store/storage.h"

namespace zelt {
namespace {

constexpr const char* default_key_identifier = "default:0";
constexpr const char* ephemeral_key_identifier = "generate";

unsigned key_number(const std::string& identifier) {
    const std::size_t colon = identifier.find(':');
    unsigned number = 0;
    if (colon != std::string::npos) {
        const char* const end = identifier.data() + identifier.size();
        const std::from_chars_result parsed = std::from_chars(identifier.data() + colon + 1, end, number);
        if (parsed.ec != std::errc() || parsed.ptr != end) {
            ZELT_RAISE("invalid key identifier '%s'", cc::peerText(identifier).c_str());
        }
    }
    return number;
}

}  // namespace

byte_view storage::get_symkey(const char* identifier) {
    const std::string wanted = identifier == nullptr || *identifier == '\0' ? default_key_identifier : identifier;
    auto known = m_symkeys.find(wanted);
    if (known == m_symkeys.end()) {
        known = m_symkeys.emplace(wanted, make_symkey(wanted)).first;
    } else {
        ZELT_DETAIL("Found symkey '%s' from cache (%s)", wanted.c_str(), crypto::key_label(known->second).c_str());
    }
    const byte_view key = known->second;
    ZELT_DETAIL("symkey of len %u at %p", length_of(key), static_cast<const void*>(key.data()));
    return key;
}

secret_key storage::make_symkey(const std::string& identifier) {
    secret_key key;
    if (identifier == default_key_identifier) {
        ZELT_DETAIL("Use default symkey");
        cc::ByteReader(secrets::default_key).copyTo(key);
    } else if (identifier == ephemeral_key_identifier) {
        ZELT_DETAIL("Generate ephemeral symkey");
        random::sysrand().fill(key);
    } else {
        ZELT_DETAIL("Gettting symkey '%s' from storage", identifier.c_str());
        key = read_symkey(identifier);
    }
    return key;
}

secret_key storage::read_symkey(const std::string& identifier) {
    const unsigned number = key_number(identifier);
    const std::string item_name = identifier.substr(0, identifier.find(':'));
    const int position = find(item_name, st_item_type::symkey);
    if (position == not_found) {
        ZELT_RAISE("enckey '%s' is not present", cc::peerText(item_name).c_str());
    }
    if (type(position) != st_item_type::symkey) {
        throw error("get_blob: type mismatch");
    }
    const secret_bytes keys = data_of(position);
    if (number >= keys.size() / key_size) {
        ZELT_RAISE("invalid key identifier '%s'", cc::peerText(identifier).c_str());
    }
    secret_key key;
    std::copy_n(keys.data() + number * key_size, key_size, key.begin());
    return key;
}

}  // namespace zelt
