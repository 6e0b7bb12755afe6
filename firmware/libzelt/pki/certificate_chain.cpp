#include "libzelt/pki/certificate_chain.h"

#include <algorithm>
#include <array>

#include "libzelt/core/log.h"
#include "libzelt/pki/certificate_parser.h"

namespace zelt {

void certificate_chain::append(const certificate& next) {
    parse_certificate(*m_list.get(), next.as_bin());
}

std::string chain_verdict::reason() const {
    std::array<char, 512> text{};
    // When all flags are set the lines overflow the buffer, but the first is there.
    mbedtls_x509_crt_verify_info(text.data(), text.size() - 1, "", flags);
    const std::string lines = text.data();
    return lines.substr(0, lines.find('\n'));
}

namespace {

// The TLS library takes a certificate as an issuer when the names match but for the case of ASCII letters. Here a
// name matches as it is encoded: an authority's subject is encoded as the issuer field of all that it issues, and
// the standard's looser matching would need its whole preparation of strings, which neither the TLS library nor the
// tools do. The hook sees the line from its top down, so each certificate's issuer field meets the subject above it.
struct line_walk {
    const mbedtls_x509_crt* above = nullptr;
};

bool same_bytes(const mbedtls_x509_buf& first, const mbedtls_x509_buf& second) {
    return std::ranges::equal(byte_view(first.p, first.len), byte_view(second.p, second.len));
}

int verify_hook(void* context, mbedtls_x509_crt* parsed, int depth, std::uint32_t* flags) {
    return lib::callback([&] {
        line_walk& walk = *static_cast<line_walk*>(context);
        if (walk.above != nullptr && !same_bytes(parsed->issuer_raw, walk.above->subject_raw)) {
            *flags |= MBEDTLS_X509_BADCERT_NOT_TRUSTED;
        }
        walk.above = parsed;
        ZELT_DETAIL("verifying %d:%s, flags = %04x", depth, dist_name::print(parsed->subject).c_str(),
                    static_cast<unsigned>(*flags));
        return 0;
    });
}

}  // namespace

chain_verdict verify_chain(mbedtls_x509_crt* chain, mbedtls_x509_crt* anchors) {
    chain_verdict verdict;
    line_walk walk;
    verdict.result = mbedtls_x509_crt_verify(chain, anchors, nullptr, nullptr, &verdict.flags, verify_hook, &walk);
    lib::rethrow_from_callback();
    return verdict;
}

}  // namespace zelt
