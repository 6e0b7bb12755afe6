#include "libzelt/boot/verify_manifest.h"

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/core/state.h"
#include "libzelt/crypto/encoding.h"
#include "libzelt/pki/certificate_chain.h"
#include "libzelt/trust/resolver.h"

namespace zelt {
namespace {

constexpr const char* release_credential = "OSTREL.FIRMWARE.RELEASE.SYSTEM";
constexpr const char* test_credential = "OSTREL.FIRMWARE.TEST.SYSTEM";
constexpr std::size_t longest_non_certificate = 5;
// The board's clock knows no date: it starts at the same instant with every power-up and counts from there. A window
// is judged at that instant, so that whether a release starts does not depend on how long the boot took to get here
// (a network boot may come minutes after a boot from flash), and a host can tell beforehand what the board will do.
constexpr datetime::timestamp credential_time = datetime::power_up;

bool has_usable_signature(const release_files& files) {
    if (files.certificate.size() > longest_non_certificate && !crypto::is_armoured(files.certificate) &&
        !files.signature.empty()) {
        return true;
    }
    ZELT_NOTICE("Cannot verify manifest signature (mfd=%u, sigd=%d, certd=%d, cpold=%d)", length_of(files.manifest),
                static_cast<int>(length_of(files.signature)), static_cast<int>(length_of(files.certificate)),
                static_cast<int>(length_of(files.credentials)));
    return false;
}

// The whole line goes to the TLS library at once, so that each issuer's limit on the path length counts. A root at its
// top is one of the anchors below, where the TLS library looks first and ends the line.
void require_chain(storage& store, const certificate& signer, const std::vector<const certificate*>& issuers) {
    certificate_chain chain;
    chain.append(signer);
    for (const certificate* issuer : issuers) {
        ZELT_DETAIL("add issuer %s", issuer->short_name().c_str());
        chain.append(*issuer);
    }
    certificate_chain anchors;
    for (const certificate* root : store.filter(storage::roots)) {
        anchors.append(*root);
    }
    const chain_verdict verdict = verify_chain(chain.get(), anchors.get());
    if (!verdict.valid()) {
        ZELT_NOTICE("mbedtls_x509_crt_verify error %s (%x)", verdict.reason().c_str(), -verdict.result);
        ZELT_RAISE("%s: invalid certificate chain\n  (%s)", cc::peerText(signer.short_name()).c_str(),
                   verdict.reason().c_str());
    }
}

void grant_credentials(resolver& authority, const certificate& signer, security_context& context) {
    ZELT_DETAIL("Evaluating credentials");
    ZELT_DETAIL("Policy signed %s", datetime::to_string(context.created).c_str());
    ZELT_DETAIL("Picking %s policies", "related");
    const std::vector<const policy*> candidates = authority.policies_for(signer.fp);
    ZELT_DETAIL("Found %u matching policies", length_of(candidates));
    for (const policy* candidate : candidates) {
        if (candidate->kind != policy_kind::cred || !candidate->in_force_at(credential_time)) {
            continue;
        }
        std::string explanation;
        if (authority.verify(candidate, explanation)) {
            const std::string credential = to_uppercase(candidate->name);
            ZELT_DETAIL("Has credential '%s'", credential.c_str());
            context.creds.insert(credential);
        } else {
            ZELT_DETAIL("%s", explanation.c_str());
        }
    }
}

void evaluate_signer(storage& store, const certificate& signer, byte_view credentials, security_context& context) {
    if (credentials.empty()) {
        require_chain(store, signer, {});
        return;
    }
    resolver authority(store);
    authority.load(credentials, context.created);
    require_chain(store, signer, authority.issuers_of(&signer));
    grant_credentials(authority, signer, context);
}

}  // namespace

bool load_and_verify_manifest(storage& store, const release_files& files, manifest& parsed, security_context& context,
                              std::string& report) {
    ZELT_DETAIL("%s", __func__);
    if (!has_usable_signature(files)) {
        parsed.load(files.manifest);
        return false;
    }
    const certificate signer(files.certificate);
    if (!signer.may_sign_documents()) {
        report = fmt("'%s' may not sign a manifest: its key usage lacks digitalSignature",
                     cc::peerText(signer.short_name()).c_str());
        ZELT_NOTICE("%s", report.c_str());
        return false;
    }
    if (!signer.verify(files.manifest, files.signature)) {
        report = fmt("Signature of manifest '%s' does not match", parsed.name.c_str());
        ZELT_NOTICE("%s", report.c_str());
        return false;
    }
    report = fmt("Manifest %s signed by '%s'\n", cc::peerText(parsed.name).c_str(),
                 cc::peerText(signer.short_name()).c_str());
    parsed.load(files.manifest);
    try {
        evaluate_signer(store, signer, files.credentials, context);
    } catch (const std::exception& failure) {
        iprintf(report, "ERROR: %s", failure.what());
        ZELT_NOTICE("%s", report.c_str());
        return false;
    }
    for (const std::string& credential : context.creds) {
        iprintf(report, "Has '%s'\n", cc::peerText(credential).c_str());
    }
    return true;
}

bool authorize_boot(storage& store, const release_files& files, manifest& parsed) {
    security_context context;
    std::string report;
    if (!load_and_verify_manifest(store, files, parsed, context, report)) {
        ZELT_NOTICE("Manifest fails verification!");
        return false;
    }
    ZELT_DETAIL("Authorizing boot");
    if (is_enforced() && !context.has_capability(release_credential) && !context.has_capability(test_credential)) {
        ZELT_RAISE("Boot authorization failed");
    }
    ZELT_DETAIL("Boot authorization successful");
    return true;
}

}  // namespace zelt
