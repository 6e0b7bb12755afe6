#include "libzelt/stream/decryptor.h"

#include <algorithm>
#include <array>
#include <new>

#include "libzelt/core/error.h"
#include "libzelt/core/text.h"
#include "libzelt/crypto/digest.h"
#include "libzelt/crypto/encoding.h"

namespace zelt::stream {
namespace {

constexpr std::size_t mac_size = crypto::digest_size;
constexpr unsigned min_block_size = 16;
constexpr unsigned max_block_size = 1024 * 1024;

struct encf_header {
    static constexpr std::size_t size = 32;
    static constexpr std::uint32_t expected_magic = 0x46434E45;  // "ENCF"

    std::uint32_t magic;
    std::uint16_t major;
    std::uint16_t minor;
    unsigned plaintext_size;
    unsigned block_size;
    byte_view iv;

    static encf_header decode(byte_view data) {
        cc::ByteReader reader(data);
        return {.magic = reader.le<std::uint32_t>(),
                .major = reader.le<std::uint16_t>(),
                .minor = reader.le<std::uint16_t>(),
                .plaintext_size = reader.le<std::uint32_t>(),
                .block_size = reader.le<std::uint32_t>(),
                .iv = reader.take(crypto::aes_block_size)};
    }

    void validate() const {
        if (magic != expected_magic) {
            ZELT_RAISE("not an encrypted file");
        }
        if (major != 1 || minor != 1) {
            ZELT_RAISE("unhandled file format version: %u.%u", major, minor);
        }
        if (block_size < min_block_size || block_size > max_block_size) {
            ZELT_RAISE("invalid block size: %u bytes", block_size);
        }
    }
};

}  // namespace

decryptor::decryptor(streamer* source, byte_view key, enc_alg algorithm)
    : streamer(source), m_key(key.begin(), key.end()), m_cipher(key, MBEDTLS_DECRYPT) {
    if (algorithm != enc_alg::aes_cbc) {
        ZELT_RAISE("Unsupported decryption algorithm (%d)", static_cast<int>(algorithm));
    }
    ZELT_DETAIL("Initialized decryptor with %u bit AES key (%s)", length_of(key) * 8, crypto::key_label(key).c_str());
}

unsigned decryptor::read(byte_span buffer) {
    if (m_source == nullptr) {
        ZELT_RAISE("Decryptor must have source");
    }
    if (!buffer.empty() && !m_plaintext_size && !m_eof) {
        read_header();
    }
    unsigned total = 0;
    while (total < buffer.size() && !m_eof) {
        if (m_undelivered.empty()) {
            decrypt_next_block();
        }
        const unsigned count = std::min(length_of(buffer) - total, length_of(m_undelivered));
        std::copy_n(m_undelivered.data(), count, buffer.data() + total);
        m_undelivered = m_undelivered.subspan(count);
        total += count;
        m_eof = m_undelivered.empty() && m_ciphertext_left == 0;
    }
    return total;
}

void decryptor::read_header() {
    std::array<std::uint8_t, encf_header::size> stored{};
    if (m_source->read_fully(stored) != stored.size()) {
        ZELT_RAISE("could not read header");
    }
    const encf_header header = encf_header::decode(stored);
    header.validate();
    m_ciphertext_left = crypto::padded_size(header.plaintext_size);
    m_block_size = header.block_size;
    ZELT_DETAIL("Total of %u bytes of encrypted data, padding %u", static_cast<unsigned>(m_ciphertext_left),
                static_cast<unsigned>(m_ciphertext_left - header.plaintext_size));
    ZELT_DETAIL("HMAC after every block of %u bytes", m_block_size);

    m_cipher.start(header.iv);
    ZELT_DETAIL("Set initialization vector");
    hexdump(header.iv);

    std::array<std::uint8_t, mac_size> mac{};
    if (m_source->read_fully(mac) != mac.size()) {
        ZELT_RAISE("could not read header HMAC");
    }
    if (!equal_in_constant_time(mac, crypto::hmac_sha256(m_key, {stored}))) {
        ZELT_RAISE("corrupt header");
    }
    try {
        m_ciphertext.resize(m_block_size + mac_size);
        m_plaintext.resize(m_block_size + 2 * crypto::aes_block_size);
    } catch (const std::bad_alloc&) {
        // A block size near the limit may not fit into the heap beside the image being loaded.
        ZELT_DETAIL("Quit reading, header broken");
        m_eof = true;
        return;
    }
    m_plaintext_size = header.plaintext_size;
}

byte_view decryptor::read_authentic_block() {
    const auto size = static_cast<unsigned>(std::min<std::uint64_t>(m_ciphertext_left, m_block_size));
    if (size == m_ciphertext_left) {
        ZELT_DETAIL("Last block detected");
    }
    const byte_span stored = byte_span(m_ciphertext).first(size + mac_size);
    const unsigned count = m_source->read_fully(stored);
    if (count != stored.size()) {
        ZELT_RAISE("Asked %u bytes of ciphertext, got nothing", length_of(stored) - count);
    }
    m_ciphertext_left -= size;
    ++m_block_number;
    const byte_view block = stored.first(size);
    if (!equal_in_constant_time(stored.subspan(size),
                                crypto::hmac_sha256(m_key, {block, little_endian(m_block_number)}))) {
        ZELT_RAISE("block %u: integrity check failed", static_cast<unsigned>(m_block_number));
    }
    return block;
}

void decryptor::decrypt_next_block() {
    const byte_span plaintext = m_plaintext;
    std::size_t count = m_cipher.update(read_authentic_block(), plaintext);
    if (m_ciphertext_left == 0) {
        ZELT_DETAIL("Cipher finish");
        count += m_cipher.finish(plaintext.subspan(count));
        if (m_decrypted + count != size()) {
            ZELT_RAISE("padding does not match the length in the header");
        }
    }
    m_decrypted += count;
    m_undelivered = plaintext.first(count);
}

}  // namespace zelt::stream
