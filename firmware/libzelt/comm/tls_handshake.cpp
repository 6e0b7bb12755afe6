// How a TLS transport comes to a session, as client and as server, and whom it accepts.
#include <algorithm>

#include "fieldbus/common/util/fieldbus_util.h"
#include "libzelt/comm/osa_net.h"
#include "libzelt/comm/tls_comm.h"
#include "libzelt/core/error.h"
#include "libzelt/core/state.h"
#include "libzelt/crypto/random.h"

namespace zelt {
namespace {

// What `mbedtls_ssl_get_verify_result` answers when a session has no result to give; a real result
// is a set of flag bits, 0 when nothing was found wrong.
constexpr std::uint32_t no_verification_result = 0xFFFFFFFF;
// A server does not learn its client's port; this only marks it as connected.
constexpr int accepted_port = 1;

std::string describe_flags(std::uint32_t flags) {
    constexpr std::size_t max_length = 1023;
    std::string text(max_length, '\0');
    mbedtls_x509_crt_verify_info(text.data(), text.size(), "", flags);
    // The library ends each message with a newline and the rest of the buffer is still NUL, so
    // both are cut: "A\n" and 1021 NULs become "A". The view's explicit length of 2 keeps the NUL
    // in the set. With no text at all, npos + 1 wraps to 0 and leaves an empty string.
    text.resize(text.find_last_not_of(std::string_view("\n\0", 2)) + 1);
    return text;
}

}  // namespace

const std::vector<int>& tls_comm::allowed_ciphersuites() {
    // The TLS library keeps the pointer it is given, not a copy, so the list must outlive each
    // configuration.
    static const std::vector<int> allowed = allowed_of(mbedtls_ssl_list_ciphersuites());
    return allowed;
}

// Reads up to the 0, so `supported` must not be null. {0x0001, 0xC02B, 0} gives {0xC02B, 0}, since
// 0x0001 is excluded.
std::vector<int> tls_comm::allowed_of(const int* supported) {
    std::vector<int> suites;
    for (const int* suite = supported; *suite != 0; ++suite) {
        if (std::count(excluded_ciphersuites.begin(), excluded_ciphersuites.end(), *suite) == 0) {
            suites.push_back(*suite);
        }
    }
    suites.push_back(0);
    return suites;
}

std::string tls_comm::connect(const char* host, int port, const socket_factory& factory) {
    ZELT_DETAIL("CLIENT: %s TLS connect to %s:%d", m_identity.c_str(), host, port);
    // The old session has to go first: its context points to the configuration that `configure`
    // replaces.
    if (connected()) {
        end_session();
    }
    try {
        configure(MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_VERIFY_REQUIRED);
        if (m_own.empty()) {
            ZELT_DETAIL("Provide no client certificate");
        } else {
            ZELT_DETAIL("Provide client certificate '%s'", m_own.certificates().front().short_name().c_str());
            offer_own_certificate();
        }

        ZELT_DETAIL("CLIENT: Connecting to '%s:%d'...", host, port);
        ZELT_CHECK_LENGTH(factory ? factory(m_fd) : osa_tls_connect(m_fd, host, port));
        // Noted before the handshake, because `check_peer` runs inside it and builds the peer's
        // full name from this one.
        m_peer = host;
        m_port = port;
        ZELT_DETAIL("CLIENT: Connected!");
        client_handshake();
    } catch (...) {
        end_session();
        throw;
    }
    return m_peer;
}

void tls_comm::client_handshake() {
    start_session();
    ZELT_DETAIL("CLIENT: calling mbedtls_ssl_handshake");
    ZELT_CHECK(mbedtls_ssl_handshake(m_ssl->get()));
    ZELT_DETAIL("CLIENT: TLS handshake finished!");
    if (const std::uint32_t flags = mbedtls_ssl_get_verify_result(m_ssl->get()); flags == no_verification_result) {
        ZELT_RAISE("CLIENT: TLS cert verification error: %s", describe_flags(flags).c_str());
    }
}

void tls_comm::listen(int port) {
    ZELT_DETAIL("%s", "listen");
    end_session();
    // The generated certificate stays in `m_own`, so a second `listen` reuses it and a later
    // `connect` offers it too.
    if (m_own.empty()) {
        m_own.generate(m_identity);
    }
    // With optional verification the handshake completes even when the client's certificate fails,
    // which leaves the decision to `server_handshake`.
    configure(MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_VERIFY_OPTIONAL);
    if (!m_root.empty()) {
        ZELT_DETAIL("Setup trust chain of %u certificates, root=%s(%s)", length_of(m_own.certificates()),
                    m_root.subject_name().c_str(), m_root.fp.short_hex().c_str());
    }
    ZELT_DETAIL("Use '%s' as server certificate", m_own.certificates().front().short_name().c_str());
    offer_own_certificate();
    ZELT_DETAIL("listening port '%d'...", port);
    ZELT_CHECK(osa_tls_listen(m_listen_fd, port));
}

std::string tls_comm::accept(bool accept_unverified) {
    ZELT_DETAIL("accept(): calling mbedtls_net_accept() as %s", m_identity.c_str());
    end_session();
    try {
        Endpoint client;
        ZELT_CHECK(osa_tls_accept(m_listen_fd, m_fd, client));
        m_peer = fieldbus::common::util::FieldbusUtil::toIpString(client.address);
        m_port = accepted_port;
        server_handshake(accept_unverified);
    } catch (...) {
        end_session();
        throw;
    }
    return m_peer;
}

void tls_comm::server_handshake(bool accept_unverified) {
    start_session();
    ZELT_DETAIL("SERVER: calling mbedtls_ssl_handshake");
    const int result = mbedtls_ssl_handshake(m_ssl->get());
    ZELT_DETAIL("SERVER: TLS handshake %s", result == 0 ? "finished" : "failed");
    ZELT_CHECK(result);

    const std::uint32_t flags = mbedtls_ssl_get_verify_result(m_ssl->get());
    if (flags == 0) {
        return;
    }
    // A client without a certificate arrives here with MBEDTLS_X509_BADCERT_MISSING set:
    // `accept(false)` then raises, while `accept(true)` keeps the session and the peer stays a
    // bare address.
    if (!accept_unverified) {
        ZELT_RAISE("SERVER: TLS error: %s", describe_flags(flags).c_str());
    }
    ZELT_DETAIL("Client didn't provide certificate or TLS error %s", describe_flags(flags).c_str());
}

// Starts from a new configuration each time, so no session may be using the old one, and
// `offer_own_certificate` has to follow, not precede it. The configuration keeps `this` for the
// verify callback, which ties it to this object's address.
void tls_comm::configure(int endpoint, int authentication) {
    mbedtls_ssl_config* const conf = m_conf.emplace().get();
    ZELT_CHECK(mbedtls_ssl_config_defaults(conf, endpoint, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT));
    mbedtls_ssl_conf_rng(conf, mbedtls_ctr_drbg_random, random::sysrand().drbg());
    mbedtls_ssl_conf_ciphersuites(conf, allowed_ciphersuites().data());
    mbedtls_ssl_conf_verify(conf, verify_cn_custom, this);
    mbedtls_ssl_conf_authmode(conf, m_root.empty() ? MBEDTLS_SSL_VERIFY_NONE : authentication);
    // The library counts in milliseconds, so 60 s is passed as 60000. It takes effect through the
    // receive function with a timeout that `start_session` sets.
    mbedtls_ssl_conf_read_timeout(conf, static_cast<std::uint32_t>(std::chrono::milliseconds(read_limit).count()));
    if (!m_root.empty()) {
        ZELT_DETAIL("Use '%s' as root of trust", m_root.short_name().c_str());
        mbedtls_ssl_conf_ca_chain(conf, m_root.crt(), nullptr);
    }
}

void tls_comm::offer_own_certificate() {
    ZELT_CHECK(mbedtls_ssl_conf_own_cert(m_conf->get(), m_own.chain(), m_own.key()));
}

void tls_comm::start_session() {
    if (!m_conf) {
        ZELT_RAISE("accept called without listen");
    }
    mbedtls_ssl_context* const ssl = m_ssl.emplace().get();
    ZELT_CHECK(mbedtls_ssl_setup(ssl, m_conf->get()));
    // The library gets the address of `m_fd`, not its value, so the member must stay in place
    // while the session lives. Given both receive functions, it uses the one with the timeout.
    mbedtls_ssl_set_bio(ssl, &m_fd, osa_tls_send, osa_tls_recv, osa_tls_recv_timeout);
}

int verify_cn_custom(void* transport, mbedtls_x509_crt* parsed, int depth, std::uint32_t* flags) {
    return lib::callback([&] {
        static_cast<tls_comm*>(transport)->check_peer(certificate({parsed->raw.p, parsed->raw.len}), depth, *flags);
        return 0;
    });
}

void tls_comm::check_peer(const certificate& shown, int depth, std::uint32_t& flags) {
    const std::string name = shown.short_name();
    const bool is_null = name == tls_identity::null_name;
    ZELT_DETAIL(">>> Peer(%d) '%s'(%s), verification flags = %x", depth, name.c_str(), shown.fp.short_hex().c_str(),
                static_cast<unsigned>(flags));
    if ((flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) != 0) {
        ZELT_DETAIL(">>> CN doesn't match, ignore");
        flags &= ~MBEDTLS_X509_BADCERT_CN_MISMATCH;
    }
    if ((flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED) != 0) {
        ZELT_DETAIL(">>> Not signed by trusted root");
        // All three conditions are needed: enforcement is off, the name is the null name, and the
        // certificate's own key verifies its signature. Otherwise the flag stays and counts as a
        // failure.
        if (!is_enforced() && is_null && shown.has_signed(shown)) {
            ZELT_DETAIL(">>> Accept self-signed null certificate");
            flags &= ~MBEDTLS_X509_BADCERT_NOT_TRUSTED;
        }
    }
    // Depth 0 is the peer's own certificate; issuers are checked but not noted. This follows the
    // steps above so that a flag they cleared does not stop the peer from being noted.
    if (depth != 0 || flags != 0) {
        return;
    }
    ZELT_DETAIL(">>> Set peer certificate as %s", name.c_str());
    m_peer_cert = shown;
    if (is_null) {
        ZELT_DETAIL("Peer offered a null certificate");
    } else {
        m_peer = name + " (" + m_peer + ")";
    }
}

}  // namespace zelt
