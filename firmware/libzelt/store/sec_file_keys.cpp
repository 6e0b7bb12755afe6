/*
 * Derives the key pairs for store files and computes the MAC that ties a block to its offset. The
 * soft pair comes from build secrets alone, while the hard pair also depends on the file's name
 * and exists only when both root keys are present.
 */
#include "libzelt/store/sec_file_keys.h"

#include "libzelt/config/secrets.h"
#include "libzelt/core/log.h"
#include "libzelt/core/text.h"
#include "libzelt/crypto/key_area.h"

namespace zelt {
namespace {

secret_key key_for(byte_view prefix, byte_view name) {
    secret_bytes label(prefix.begin(), prefix.end());
    label.insert(label.end(), name.begin(), name.end());
    secret_key key;
    derive_key(label, key);
    return key;
}

}  // namespace

key_pair key_pair::soft() {
    const secret_key encryption_key = crypto::hmac_sha256(secrets::soft_key_secret, {secrets::soft_key_label});
    return {origin::soft, encryption_key, crypto::hmac_sha256(secrets::soft_key_secret, {encryption_key})};
}

std::optional<key_pair> key_pair::hard(const std::string& path) {
    if (!has_master_key() || !has_premaster_key()) {
        return std::nullopt;
    }
    const std::string file_name(base_name(path));
    ZELT_DETAIL("Using hard keys for '%s'", file_name.c_str());
    // Only the base name without ".backup" enters the keys, so "/flash0/keystore.sw" and
    // "/flash1/keystore.sw.backup" share a pair and a backup can be copied back unchanged.
    // Renaming a file otherwise makes it unreadable under its hard keys.
    const std::string key_name(without_suffix(file_name, ".backup"));
    if (key_name != file_name) {
        ZELT_DETAIL("Use '%s' to derive decryption key", key_name.c_str());
    }
    return key_pair{origin::hard, key_for(secrets::hard_encryption_prefix, cc::asBytes(key_name)),
                    key_for(secrets::hard_mac_prefix, cc::asBytes(key_name))};
}

namespace crypto {

digest hmac_off_32(byte_view key, std::int32_t offset, byte_view block) {
    return hmac_sha256(key, {block, little_endian(offset)});
}

bool eq_hmac_off(byte_view key, std::int32_t offset, byte_view stored, byte_view block) {
    const auto starts = [&](const digest& mac) {
        // The length of the stored MAC decides how much is compared, so it must not exceed a
        // digest.
        return equal_in_constant_time(stored, byte_view(mac).first(stored.size()));
    };
    return starts(hmac_off_32(key, offset, block)) ||
           starts(hmac_sha256(key, {block, little_endian(std::int64_t{offset})}));
}

}  // namespace crypto
}  // namespace zelt
