#include "libzelt/pki/certificate_chain.h"

#include <array>

#include "libzelt/core/log.h"

namespace zelt {

void certificate_chain::append(const certificate& next) {
    const byte_view der = next.as_bin();
    ZELT_CHECK(mbedtls_x509_crt_parse_der(m_list.get(), der.data(), der.size()));
}

std::string chain_verdict::reason() const {
    std::array<char, 512> text{};
    // When all flags are set the lines overflow the buffer, but the first is there.
    mbedtls_x509_crt_verify_info(text.data(), text.size() - 1, "", flags);
    const std::string lines = text.data();
    return lines.substr(0, lines.find('\n'));
}

chain_verdict verify_chain(mbedtls_x509_crt* chain, mbedtls_x509_crt* anchors) {
    chain_verdict verdict;
    verdict.result =
        mbedtls_x509_crt_verify(chain, anchors, nullptr, nullptr, &verdict.flags, x509_crt_verify_hook, nullptr);
    lib::rethrow_from_callback();
    return verdict;
}

int x509_crt_verify_hook(void*, mbedtls_x509_crt* parsed, int depth, std::uint32_t* flags) {
    return lib::callback([&] {
        ZELT_DETAIL("verifying %d:%s, flags = %04x", depth, dist_name::print(parsed->subject).c_str(),
                    static_cast<unsigned>(*flags));
        return 0;
    });
}

}  // namespace zelt
