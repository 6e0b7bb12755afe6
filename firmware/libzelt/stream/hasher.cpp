#include "libzelt/stream/hasher.h"

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/encoding.h"

namespace zelt::stream {

unsigned hasher::read(byte_span buffer) {
    if (m_source == nullptr) {
        ZELT_RAISE("NULL source");
    }
    // No byte may pass that the digest does not cover.
    if (m_digest) {
        return 0;
    }
    const unsigned count = m_source->read(buffer);
    m_context.update(buffer.first(count));
    m_count += count;
    m_eof = m_source->eof();
    if (m_eof) {
        static_cast<void>(as_base64());
    }
    return count;
}

void hasher::drain() {
    bytes discarded(4096);
    while (read(discarded) != 0) {
    }
}

bool hasher::verify(const std::string& reference) {
    if (!m_digest) {
        ZELT_DETAIL("Hash not finished yet");
    }
    std::string_view expected = reference;
    if (expected.find('-') == crypto::hash_text_prefix.size() - 1) {
        if (!expected.starts_with(crypto::hash_text_prefix)) {
            ZELT_RAISE("Unsupported qualified hash '%s'", cc::peerText(reference).c_str());
        }
        expected.remove_prefix(crypto::hash_text_prefix.size());
    }
    const bool same = as_base64() == expected;
    ZELT_DETAIL("Comparing to reference hash       '%s'  %s", reference.c_str(), same ? "ok" : "NOT SAME");
    return same;
}

const std::string& hasher::as_base64() {
    if (!m_digest) {
        m_digest = crypto::base64(m_context.finish());
        ZELT_DETAIL("Computed hash of %10lu bytes '%s'", static_cast<unsigned long>(m_count), m_digest->c_str());
    }
    return *m_digest;
}

}  // namespace zelt::stream
