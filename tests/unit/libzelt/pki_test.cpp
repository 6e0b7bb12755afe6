/*
 * Checks how certificates, requests, private keys, policies and credential bundles are read,
 * printed, signed and refused, mostly against stored fixtures. The authority certificate and its
 * key serve several tests: one shows that they belong together, and another signs with them.
 * Policies appear both as the extension of a certificate and in a binary form of their own. The
 * refusal cases compare messages, so a change of wording in the library shows up here.
 */
#include "libzelt/config/secrets.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/pki/policy_extension.h"
#include "libzelt/trust/bundle.h"
#include "libzelt/trust/security_context.h"
#include "tests/unit/libzelt/support.h"

namespace zelt {
namespace {

using test::fixture;

TEST(Certificate, CarriesThePolicyOfItsExtension) {
    const certificate root(secrets::root_certificate);
    const certificate authority(fixture("authority.crt"));
    EXPECT_EQ(authority.short_name(), "vendor");
    EXPECT_EQ(authority.as_string() + "\n", cc::asText(fixture("authority.pem")));
    // Ties the two fixtures together: the signing test below uses this key in the name of this
    // certificate, and has_signed could not hold there if they were not a pair.
    EXPECT_EQ(authority.key_fp, pkey(fixture("authority.key")).pubkey_fp());
    EXPECT_TRUE(root.is_root() && !authority.is_root());
    EXPECT_TRUE(root.has_signed(authority) && !authority.has_signed(root));

    // An assertion that ends the test, because the lines below dereference pol.
    ASSERT_TRUE(authority.has_ext() && !root.has_ext());
    EXPECT_EQ(authority.pol->full_name(), "trust:acme-*");
    // The policy's holder is the fingerprint of the very certificate that carries it.
    EXPECT_EQ(authority.pol->holder, authority.fp);
    EXPECT_EQ(authority.pol->not_after, datetime::no_expiry);
}

// The tools' library writes each with a line feed after the END line, which ours leaves out.
TEST(Armour, FramesRequestsAndKeysAsAnotherImplementationDoes) {
    EXPECT_EQ(srequest(fixture("plain.csr")).as_string() + "\n", cc::asText(fixture("plain.csr.pem")));
    EXPECT_EQ(pkey(fixture("authority.key")).as_string() + "\n", cc::asText(fixture("authority.sec1.pem")));
}

TEST(Certificate, RefusesWhatItCannotInterpret) {
    EXPECT_RAISES(certificate(byte_view()), "'<null>' is not a valid certificate presentation");
    // Five dashes get as far as the parser, while one more character makes the input a
    // presentation of an unknown kind.
    EXPECT_RAISES(certificate(cc::asBytes("-----")), "certificate parsing failed of 5 bytes");
    // The view stops before the 'y', so the message also shows that nothing past the end of the
    // view is read.
    EXPECT_RAISES(certificate(cc::asBytes("-----xy").first(6)), "'-----x' is not a valid certificate presentation");
    EXPECT_RAISES(certificate(fixture("not_critical.crt")), "Policy extension is not critical");
    EXPECT_RAISES(certificate(fixture("no_qualifier.crt")), "'nameless' has policy extension but not Subject DNQ");
    // A certificate made without input is a valid object, but whatever needs its content throws.
    // The short and subject names are the exception and read "<empty>", as a later test shows.
    const certificate empty;
    const certificate some(fixture("authority.crt"));
    EXPECT_RAISES(empty.issuer_name(), "Certificate has not been initialized");
    EXPECT_RAISES(empty.as_bin(), "Certificate has not been initialized");
    EXPECT_RAISES(empty.is_root(), "Certificate has not been initialized");
    EXPECT_RAISES(empty.has_signed(some), "Certificate has not been initialized");
    EXPECT_RAISES(empty.verify(byte_view(), byte_view()), "Certificate has not been initialized");
}

TEST(Certificate, IsARootOnlyWhenItIsAnAuthorityThatNamesItselfAsIssuer) {
    const certificate lookalike(fixture("lookalike_authority.crt"));
    // Its issuer differs from its subject in bytes that the printed names do not show.
    ASSERT_EQ(lookalike.issuer_name(), lookalike.subject_name());
    // Being a root takes two things, the same name byte for byte as issuer and subject, and the
    // right to act as an authority. The lookalike authority prints the same name twice and still
    // is none, and a leaf that signed itself is none either.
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

TEST(Certificate, NamesItselfByTheBestAttributeThereIs) {
    const certificate nameless(fixture("no_common_name.crt"));
    EXPECT_EQ(nameless.short_name(), "ExampleOrg");
    EXPECT_EQ(*nameless.subject.value_of("DC"), "second");
    EXPECT_EQ(certificate().short_name(), "<empty>");
    EXPECT_EQ(certificate().subject_name(), "<empty>");
}

TEST(PrivateKey, IssuesCertificatesBoundToAPolicyName) {
    const certificate issuer(fixture("authority.crt"));
    pkey key(fixture("authority.key"));
    srequest plain(fixture("plain.csr"));
    srequest qualified(fixture("qualified.csr"));

    // An empty policy name is accepted for a request without a qualifier, and the certificate then
    // carries no policy extension.
    const certificate leaf = key.sign(plain, certificate::type::end_entity, issuer, "");
    EXPECT_TRUE(issuer.has_signed(leaf) && !leaf.has_ext());
    // The sum of five usage bits: digital signature 0x80, non-repudiation 0x40, key encipherment
    // 0x20, data encipherment 0x10 and key agreement 0x08. The bit for signing certificates, 0x04,
    // is not among them.
    EXPECT_EQ(leaf.crt()->key_usage, 0xF8U);
    // Turns the broken-down UTC time of the TLS library into milliseconds since 1970, the unit of
    // the two numbers below.
    const auto time_of = [](const mbedtls_x509_time& time) {
        return datetime::time_from_utc(time.year, time.mon, time.day, time.hour, time.min, time.sec);
    };
    EXPECT_EQ(time_of(leaf.crt()->valid_from), 1578614400000U);  // 2020-01-10T00:00:00Z
    EXPECT_EQ(time_of(leaf.crt()->valid_to), 1704067199000U);    // 2023-12-31T23:59:59Z

    const certificate delegate = key.sign(plain, certificate::type::unlimited_ca, issuer, "p");
    // The plain request brings no qualifier, so the given policy name is added to the subject.
    EXPECT_EQ(delegate.subject_name(), "CN=a, dnQualifier=p");
    EXPECT_TRUE(delegate.has_ext() && delegate.crt()->ca_istrue != 0);
    EXPECT_EQ(delegate.crt()->max_pathlen, 0);  // The TLS library's count for no limit; 5 levels count as 6.

    // This request already names trust1 as its qualifier. Only that exact name will do: the
    // shorter "trust" is refused, and so is the empty name that the plain request could be signed
    // with.
    const auto sign = [&](const char* name) {
        return key.sign(qualified, certificate::type::limited_ca, issuer, name);
    };
    EXPECT_EQ(sign("trust1").pol->name, "trust1");
    EXPECT_EQ(sign("trust1").crt()->max_pathlen, 6);
    EXPECT_RAISES(sign("trust"), "dnQualifer 'trust1' doesn't match given policy 'trust'");
    EXPECT_RAISES(sign(""), "Must give policy to match 'dnQualifier=trust1'");
}

TEST(Policy, IsReadFromItsBinaryForm) {
    const bytes stored = fixture("trust.pol");
    const policy parsed(stored);
    EXPECT_EQ(parsed.full_name(), "trust:acme-*");
    EXPECT_EQ(parsed.holder, certificate(fixture("authority.crt")).fp);
    // Both ends of the period belong to it: 1000 and 2000 are in force, 999 and 2001 are not.
    EXPECT_TRUE(parsed.in_force_at(1000) && parsed.in_force_at(2000));
    EXPECT_FALSE(parsed.in_force_at(999) || parsed.in_force_at(2001));
    EXPECT_RAISES(policy(byte_view(stored).first(stored.size() / 2)), "Broken policy");
    EXPECT_RAISES(policy().hash(), "Policy is not yet signed");
}

TEST(Policy, RefusesABrokenBinaryFormAndReadsAbsentFieldsAsZero) {
    EXPECT_RAISES(policy(bytes{0xFF, 0xFF, 0, 0}), "Broken policy");
    EXPECT_RAISES(policy(fixture("bodiless.pol")), "Broken policy");
    // A fingerprint has to be exactly 32 bytes; one byte less is refused and not padded.
    EXPECT_RAISES(policy(fixture("short_holder.pol")), "Wrong size: expected 32 bytes, got 31 bytes");

    const policy terse(fixture("terse.pol"));
    EXPECT_EQ(terse.full_name(), "cred:x");
    EXPECT_EQ(terse.signer, certificate(secrets::root_certificate).fp);
    EXPECT_EQ(std::tuple(terse.not_before, terse.not_after, terse.value), std::tuple(0U, 0U, 0U));
}

TEST(Policy, IsArmouredInLinesOf64Characters) {
    policy armoured;
    // 48 bytes fill 48 / 3 * 4 = 64 characters, exactly one line, and no empty line may follow it.
    // With 49 bytes there are 68 characters, so a second line holds the last four. An empty policy
    // has no line between the frame lines.
    armoured.raw = bytes(48);
    EXPECT_EQ(armoured.as_string(), "-----BEGIN POLICY-----\n" + std::string(64, 'A') + "\n-----END POLICY-----");
    armoured.raw = bytes(49);
    EXPECT_EQ(armoured.as_string(), "-----BEGIN POLICY-----\n" + std::string(64, 'A') + "\nAA==\n-----END POLICY-----");
    EXPECT_EQ(policy().as_string(), "-----BEGIN POLICY-----\n-----END POLICY-----");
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
            // trust allows all three kinds, cred allows group alone, and group allows none.
            const bool expected = held == trust || (held == cred && issued == group);
            EXPECT_EQ(make(held, "acme-*").allows(make(issued, "acme-x")), expected);
            // The name has to fit as well: "other" lies outside the pattern "acme-*", so even
            // trust does not allow it.
            EXPECT_FALSE(make(held, "acme-*").allows(make(issued, "other")));
        }
    }
}

TEST(SecurityContext, NamesItsCredentialsInUpperCase) {
    security_context context;
    context.creds.insert("BOOT");
    // The query is put into upper case before the lookup, the stored names are not, so whoever
    // fills creds directly has to insert them in upper case.
    EXPECT_TRUE(context.has_capability("boot") && context.has_capability("BoOt"));
    EXPECT_FALSE(context.has_capability("boots"));
    // Only a to z change. The neighbours of that range, '`' and '{', and bytes above 0x7F stay as
    // they are, whatever the locale.
    EXPECT_EQ(to_uppercase("az{`@\xe4\xff"), "AZ{`@\xe4\xff");
}

TEST(CredentialBundle, RefusesABadFrame) {
    // Builds the identifier, five zero bytes, the unpacked size in four little-endian bytes, and
    // zeros up to the asked length. Those fields take nine bytes, so stream_size must not be
    // smaller.
    const auto with = [](std::size_t stream_size, std::uint32_t unpacked_size) {
        bytes stored(policy_oid.size() + stream_size);
        cc::ByteWriter(stored).bytes(policy_oid).fill(5, 0).le(unpacked_size);
        return credential_bundle::decode(stored);
    };
    EXPECT_RAISES(credential_bundle::decode(bytes(30)), "Only compressed credentials supported");
    // With 12 bytes after the identifier there is nothing to unpack; 13 is the first length that
    // reaches the decompressor.
    EXPECT_RAISES(with(12, 1), "nothing to decompress, len = 12");
    EXPECT_RAISES(with(13, 1), "decompression error, code: -2");
    EXPECT_RAISES(with(40, 0xFFFFFFFF), "too large");
    EXPECT_RAISES(with(18, 0), "Broken credentials");
}

}  // namespace
}  // namespace zelt
