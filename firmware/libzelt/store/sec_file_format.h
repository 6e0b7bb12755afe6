// The records of a key-store file before their encryption (docs/key-store-format.md).
#pragma once

#include <array>

#include "libzelt/crypto/cipher.h"
#include "libzelt/crypto/digest.h"
#include "libzelt/pki/storable.h"

namespace zelt {

/// The size of the IV and the ciphertext that a plaintext becomes.
constexpr std::uint64_t encrypted_size(std::uint64_t plaintext_size) {
    return crypto::aes_block_size + crypto::padded_size(plaintext_size);
}

struct file_hdr {
    static constexpr std::size_t size = 36;
    static constexpr std::size_t mac_size = crypto::digest_size;
    static constexpr std::size_t stored_size = encrypted_size(size) + mac_size;

    std::array<std::uint8_t, 24> tag{"ZELT:AES_256_CBC:SHA256"};
    std::uint32_t version = 3;
    std::uint32_t items = 0;
    std::uint32_t item_bytes = 0;

    [[nodiscard]] std::array<std::uint8_t, size> encode() const;
    [[nodiscard]] static file_hdr decode(byte_view data);
};

struct item_hdr {
    static constexpr std::size_t size = 16;
    static constexpr std::size_t mac_size = 8;
    static constexpr std::size_t stored_size = encrypted_size(size) + mac_size;
    static constexpr std::size_t data_mac_size = crypto::digest_size;
    static constexpr std::size_t max_name_length = 4096;

    st_item_type type = st_item_type::none;
    std::uint16_t name_len = 0;
    std::uint32_t data_len = 0;
    std::uint32_t nd_len = 0;   ///< Of the name and the data together.
    std::uint32_t enc_len = 0;  ///< Of the two, encrypted.

    [[nodiscard]] std::array<std::uint8_t, size> encode() const;
    [[nodiscard]] static item_hdr decode(byte_view data);

    /// What the whole item takes in the file.
    [[nodiscard]] std::uint32_t item_size() const { return std::uint32_t{stored_size + data_mac_size} + enc_len; }
};

}  // namespace zelt
