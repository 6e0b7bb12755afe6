// A stage that computes the SHA-256 digest of what passes through it.
#pragma once

#include <optional>
#include <string>

#include "libzelt/crypto/digest.h"
#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class hasher : public streamer {
public:
    explicit hasher(streamer* source) : streamer(source) {}

    unsigned read(byte_span buffer) override;

    /// Reads the source to its end, so that the digest covers the bytes that no stage above asked for.
    void drain();

    // These two end the digest.

    /// `reference` is the base64 digest, with or without "SHA256-" before it. Raises when it names another algorithm.
    [[nodiscard]] bool verify(const std::string& reference);
    [[nodiscard]] const std::string& as_base64();

private:
    crypto::sha256_context m_context;
    std::optional<std::string> m_digest;
    unsigned m_count = 0;
};

}  // namespace zelt::stream
