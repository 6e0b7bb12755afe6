#include "libzelt/config/secrets.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/pki/policy_extension.h"
#include "libzelt/trust/bundle.h"
#include "tests/unit/libzelt/support.h"

namespace zelt {
namespace {

using test::fixture;

TEST(Certificate, CarriesThePolicyOfItsExtension) {
    const certificate root(secrets::root_certificate);
    const certificate authority(fixture("authority.crt"));
    EXPECT_EQ(authority.short_name(), "vendor");
    EXPECT_EQ(authority.as_string() + "\n", cc::asText(fixture("authority.pem")));
    EXPECT_EQ(authority.key_fp, pkey(fixture("authority.key")).pubkey_fp());
    EXPECT_TRUE(root.is_root() && !authority.is_root());
    EXPECT_TRUE(root.has_signed(authority) && !authority.has_signed(root));

    ASSERT_TRUE(authority.has_ext() && !root.has_ext());
    EXPECT_EQ(authority.pol->full_name(), "trust:acme-*");
    EXPECT_EQ(authority.pol->holder, authority.fp);
    EXPECT_EQ(authority.pol->not_after, datetime::no_expiry);
}

TEST(Certificate, RefusesWhatItCannotInterpret) {
    EXPECT_RAISES(certificate(byte_view()), "'<null>' is not a valid certificate presentation");
    EXPECT_RAISES(certificate(cc::asBytes("-----")), "certificate parsing failed of 5 bytes");
    EXPECT_RAISES(certificate(cc::asBytes("-----xy").first(6)), "'-----x' is not a valid certificate presentation");
    EXPECT_RAISES(certificate(fixture("not_critical.crt")), "Policy extension is not critical");
    EXPECT_RAISES(certificate(fixture("no_qualifier.crt")), "'nameless' has policy extension but not Subject DNQ");
    EXPECT_RAISES(certificate().issuer_name(), "Certificate has not been initialized");
}

TEST(Certificate, IsARootOnlyWhenItIsAnAuthorityThatNamesItselfAsIssuer) {
    const certificate lookalike(fixture("lookalike_authority.crt"));
    // Its issuer differs from its subject in bytes that the printed names do not show.
    ASSERT_EQ(lookalike.issuer_name(), lookalike.subject_name());
    const std::vector<std::pair<const char*, bool>> cases{
        {"authority.crt", false},
        {"lookalike_root.crt", true},
        {"lookalike_authority.crt", false},
        {"self_signed_leaf.crt", false},
    };
    for (const auto& [name, root] : cases) {
        EXPECT_EQ(certificate(fixture(name)).is_root(), root) << name;
    }
}

TEST(PrivateKey, IssuesCertificatesBoundToAPolicyName) {
    const certificate issuer(fixture("authority.crt"));
    pkey key(fixture("authority.key"));
    srequest plain(fixture("plain.csr"));
    srequest qualified(fixture("qualified.csr"));

    const certificate leaf = key.sign(plain, certificate::type::end_entity, issuer, "");
    EXPECT_TRUE(issuer.has_signed(leaf) && !leaf.has_ext());
    EXPECT_EQ(leaf.crt()->key_usage, 0xF8U);

    const certificate delegate = key.sign(plain, certificate::type::unlimited_ca, issuer, "p");
    EXPECT_EQ(delegate.subject_name(), "CN=a, dnQualifier=p");
    EXPECT_TRUE(delegate.has_ext() && delegate.crt()->ca_istrue != 0);

    const auto sign = [&](const char* name) {
        return key.sign(qualified, certificate::type::limited_ca, issuer, name);
    };
    EXPECT_EQ(sign("trust1").pol->name, "trust1");
    EXPECT_RAISES(sign("trust"), "dnQualifer 'trust1' doesn't match given policy 'trust'");
    EXPECT_RAISES(sign(""), "Must give policy to match 'dnQualifier=trust1'");
}

TEST(Policy, IsReadFromItsBinaryForm) {
    const bytes stored = fixture("trust.pol");
    const policy parsed(stored);
    EXPECT_EQ(parsed.full_name(), "trust:acme-*");
    EXPECT_EQ(parsed.holder, certificate(fixture("authority.crt")).fp);
    EXPECT_TRUE(parsed.in_force_at(1000) && parsed.in_force_at(2000));
    EXPECT_FALSE(parsed.in_force_at(999) || parsed.in_force_at(2001));
    EXPECT_RAISES(policy(byte_view(stored).first(stored.size() / 2)), "Broken policy");
    EXPECT_RAISES(policy().hash(), "Policy is not yet signed");
}

TEST(Policy, AllowsByKindAndName) {
    const auto make = [](policy_kind kind, const char* name) {
        policy made;
        made.kind = kind;
        made.name = name;
        return made;
    };
    using enum policy_kind;
    for (const policy_kind held : {trust, cred, group, policy_kind{1}}) {
        for (const policy_kind issued : {trust, cred, group}) {
            const bool expected = held == trust || (held == cred && issued == group);
            EXPECT_EQ(make(held, "acme-*").allows(make(issued, "acme-x")), expected);
            EXPECT_FALSE(make(held, "acme-*").allows(make(issued, "other")));
        }
    }
}

TEST(CredentialBundle, RefusesABadFrame) {
    const auto with = [](std::size_t stream_size, std::uint32_t unpacked_size) {
        bytes stored(policy_oid.size() + stream_size);
        cc::ByteWriter(stored).bytes(policy_oid).fill(5, 0).le(unpacked_size);
        return credential_bundle::decode(stored);
    };
    EXPECT_RAISES(credential_bundle::decode(bytes(30)), "Only compressed credentials supported");
    EXPECT_RAISES(with(12, 1), "nothing to decompress, len = 12");
    EXPECT_RAISES(with(13, 1), "decompression error, code: -2");
    EXPECT_RAISES(with(40, 0xFFFFFFFF), "too large");
    EXPECT_RAISES(with(18, 0), "Broken credentials");
}

}  // namespace
}  // namespace zelt
