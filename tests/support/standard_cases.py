"""Rows of the shared table made with standard tools (see `standard_tools`), each with a verdict written here by hand
from docs/security.md: for the certificates that a board takes, the key usage of signers and issuers, the matching of
issuers' names and of patterns, credential names, padding, surrogates, and the board's limits.

Each maker takes the secrets and the firmware, and gives a release; `chain` makers take a `Workshop` and give the
signer and the bundle's items.
"""
import random
import struct

from cryptography import x509

from support.standard_tools import (
    AUTHORITY,
    POLICY_EXTENSION,
    SIGNER,
    SYSTEM_FIRMWARE,
    TRUST,
    Workshop,
    certificate_item,
    component,
    firmware_manifest,
    hash_text,
    manifest,
    policy_item,
    signed,
)

CLOCK_START = 1581405687517
UNKNOWN = "1.3.6.1.4.1.55555.1"
OTHER_TYPE = 3


def release_of(chain, document=None, stored=None):
    """The firmware in the clear, under a manifest written by hand, signed by the chain's signer."""

    def make(secrets, firmware):
        shop = Workshop(secrets)
        signer, items = chain(shop)
        text = document(firmware) if document else firmware_manifest(firmware)
        files = stored(shop, firmware) if stored else {"firmware.bin": firmware}
        return signed(shop, signer, items, files, text)

    return make


def direct(extensions=SIGNER, key=None, digest="sha256", name=SYSTEM_FIRMWARE, **window):
    """A signer issued by the root, with the credential from the root."""

    def chain(shop):
        signer = shop.issue(shop.root, "/CN=Release Signer", extensions, shop.key(*key) if key else None, digest)
        return signer, [policy_item(shop.credential(shop.root, signer, name, **window))]

    return chain


def below(*authorities, signer_extensions=SIGNER):
    """A line of authorities under the root, each with its extensions, the signer under the last; the credential
    comes from the root."""

    def chain(shop):
        issuer, items = shop.root, []
        for number, extensions in enumerate(authorities):
            issuer = shop.issue(issuer, f"/CN=Authority {number}", extensions)
            items.append(certificate_item(issuer))
        signer = shop.issue(issuer, "/CN=Release Signer", signer_extensions)
        return signer, [*items, policy_item(shop.credential(shop.root, signer))]

    return chain


def delegated(pattern, granted=SYSTEM_FIRMWARE):
    """The root trusts a vendor with `pattern`, and the vendor grants its signer `granted`."""

    def chain(shop):
        vendor = shop.issue(shop.root, "/CN=Vendor", AUTHORITY)
        signer = shop.issue(vendor, "/CN=Release Signer")
        trusted = shop.policy(shop.root, vendor, TRUST, pattern)
        return signer, [certificate_item(vendor), policy_item(trusted), policy_item(shop.credential(vendor, signer))]

    return chain


def by_extension(critical=True, days=3650):
    """A vendor whose certificate holds the policy extension, its pattern the credential's name, for `days`."""

    def chain(shop):
        flag = "critical, " if critical else ""
        extensions = AUTHORITY + f"{POLICY_EXTENSION} = {flag}DER:05:00\n"
        vendor = shop.issue(shop.root, f"/CN=Vendor/dnQualifier={SYSTEM_FIRMWARE}", extensions, days=days)
        signer = shop.issue(vendor, "/CN=Release Signer")
        return signer, [certificate_item(vendor), policy_item(shop.credential(vendor, signer))]

    return chain


def root_subject(shop, respell) -> str:
    """The root's name as `openssl req -subj` takes it, with each value respelt."""
    root = x509.load_pem_x509_certificate(shop.root.pem.read_bytes())
    return "".join(f"/{attribute.rfc4514_attribute_name}={respell(attribute.value)}" for attribute in root.subject)


def under_namesake(respell, string_mask="utf8only", empty=False):
    """A signer whose issuer field names the root otherwise, or is empty, signed by the root's key."""

    def chain(shop):
        namesake = shop.namesake_of_root("/" if empty else root_subject(shop, respell), string_mask)
        signer = shop.issue(namesake, "/CN=Release Signer")
        return signer, [policy_item(shop.credential(shop.root, signer))]

    return chain


def with_item(kind, size):
    """The direct signer, with an item of that type and size ahead of its credential."""

    def chain(shop):
        signer, items = direct()(shop)
        return signer, [(kind, bytes(size)), *items]

    return chain


def with_items_count(count):
    """The direct signer, with items of another type ahead of its credential, `count` items in all."""

    def chain(shop):
        signer, items = direct()(shop)
        return signer, [(OTHER_TYPE, b"x")] * (count - len(items)) + items

    return chain


LARGEST_UNPACKED_BUNDLE = 256 * 1024


def unpacked_size(bundle: bytes) -> int:
    """The size that the LZMA header of a bundle states, after its nine bytes of type."""
    return struct.unpack_from("<Q", bundle, 9 + 5)[0]


def bundle_at_the_limit(over):
    """Ahead of the credential, an item of another type whose size makes the bundle unpack to 256 KiB, or to the
    fewest bytes more that its alignment allows."""

    def chain(shop):
        signer, items = direct()(shop)
        def size_with(length):
            return unpacked_size(shop.bundle([(OTHER_TYPE, bytes(length)), *items]))

        guess = LARGEST_UNPACKED_BUNDLE - 4096
        first = guess + LARGEST_UNPACKED_BUNDLE - size_with(guess)
        sizes = {size_with(length): length for length in range(first - 4, first + 5)}
        chosen = min(size for size in sizes if size > LARGEST_UNPACKED_BUNDLE) if over else LARGEST_UNPACKED_BUNDLE
        return signer, [(OTHER_TYPE, bytes(sizes[chosen])), *items]

    return chain


def policy_at_the_limit(over):
    """Beside the credential, a trust policy for the signer whose name makes its buffer the largest of at most 8192
    bytes, or the smallest of more."""

    def chain(shop):
        signer, items = direct()(shop)
        def padding(length):
            return shop.policy(shop.root, signer, TRUST, "PLUGIN." + "x" * length)

        # The buffer grows with the name, by steps of its alignment.
        first = 8000 - len(padding(8000)) + 8192
        sizes = {len(made): made for made in map(padding, range(first - 8, first + 9))}
        chosen = min(size for size in sizes if size > 8192) if over else max(size for size in sizes if size <= 8192)
        return signer, [policy_item(sizes[chosen]), *items]

    return chain


def bundled_certificate(key, exponent=None):
    """Beside the direct signer's credential, an authority that nothing needs, with that key."""

    def chain(shop):
        signer, items = direct()(shop)
        unused = shop.issue(shop.root, "/CN=Unused", AUTHORITY, shop.key(key, exponent))
        return signer, [certificate_item(unused), *items]

    return chain


HEAVY_EXPONENT = random.Random(5).getrandbits(3838) | 1 << 3838 | 1


def heavy_bundle(claims, key=("RSA-3840", HEAVY_EXPONENT)):
    """The root trusts a vendor that grants the credential; ahead of that trust, `claims` trust policies for the
    vendor that claim to be signed by a certificate of the bundle, by default one whose RSA key has 3840 bits and an
    exponent of 3839. Each claim costs the board a check with that key, which fails."""

    def make(secrets, firmware):
        shop = Workshop(secrets)
        claimant = shop.issue(shop.root, "/CN=Claimant", AUTHORITY, shop.key(*key), forced=True)
        vendor = shop.issue(shop.root, "/CN=Vendor", AUTHORITY)
        signer = shop.issue(vendor, "/CN=Release Signer")
        # Each claim differs, or the board would count it once.
        claimed = [
            shop.policy(claimant, vendor, TRUST, "OSTREL.*", not_before=number, forged=True) for number in range(claims)
        ]
        items = [certificate_item(claimant), certificate_item(vendor), *map(policy_item, claimed)]
        items += [policy_item(shop.policy(shop.root, vendor, TRUST, "OSTREL.*"))]
        items += [policy_item(shop.credential(vendor, signer))]
        return signed(shop, signer, items, {"firmware.bin": firmware}, firmware_manifest(firmware))

    return make


def version(text):
    """The manifest as by hand, with its version member written as it stands."""
    return lambda firmware: manifest(
        component("firmware.bin", firmware, len(firmware), phash=hash_text(firmware)), version=text
    )


def member_named(name):
    return lambda firmware: firmware_manifest(firmware).replace(b"{", b'{"' + name.encode() + b'": 1, ', 1)


def encrypted_release(padding=None, block_size=4096):
    """The firmware in an ENCF stream under the default key, with PKCS#7 padding or `padding(length)` in its place."""

    def make(secrets, firmware):
        shop = Workshop(secrets)
        signer, items = direct()(shop)
        stored = shop.encf(firmware, padding(len(firmware)) if padding else None, block_size)
        text = manifest(
            component("firmware.bin", stored, len(firmware), phash=hash_text(firmware), encryption="aes-cbc")
        )
        return signed(shop, signer, items, {"firmware.bin": stored}, text)

    return make


def pad_count(length):
    return 16 - length % 16


NAME_CONSTRAINED = "nameConstraints = {}excluded;dirName:excluded\n[excluded]\nCN = Release Signer\n"
KEY_REFUSED = ("Boot authorization failed", "")

# name: (maker, None for a release that starts, or (a text of the board's console, one of the tools' refusal)).
ROWS = {
    "openssl: a signer issued by the root": (release_of(direct()), None),
    # Extensions: only the policy extension may be critical without being understood, and name constraints never
    # stand, since the board does not keep to them.
    "openssl: a signer with an unknown critical extension": (
        release_of(direct(SIGNER + f"{UNKNOWN} = critical, DER:05:00\n")),
        ("critical extension that is not supported", "critical extension"),
    ),
    "openssl: a signer with an unknown extension that is not critical": (
        release_of(direct(SIGNER + f"{UNKNOWN} = DER:05:00\n")),
        None,
    ),
    "openssl: an issuer with an unknown critical extension": (
        release_of(below(AUTHORITY + f"{UNKNOWN} = critical, DER:05:00\n")),
        ("critical extension that is not supported", "critical extension"),
    ),
    "openssl: an issuer whose critical name constraints exclude the signer": (
        release_of(below(AUTHORITY + NAME_CONSTRAINED.format("critical, "))),
        ("name constraints, which are not supported", "name constraints"),
    ),
    "openssl: an issuer with name constraints that are not critical": (
        release_of(below(AUTHORITY + NAME_CONSTRAINED.format(""))),
        ("name constraints, which are not supported", "name constraints"),
    ),
    "openssl: a signer with critical certificate policies of anyPolicy": (
        release_of(direct(SIGNER + "certificatePolicies = critical, 2.5.29.32.0\n")),
        None,
    ),
    "openssl: a signer with a critical certificate policy other than anyPolicy": (
        release_of(direct(SIGNER + "certificatePolicies = critical, 1.3.6.1.4.1.55555.2\n")),
        ("critical extension that is not supported", "critical extension"),
    ),
    "openssl: a delegation by the critical policy extension": (release_of(by_extension()), None),
    # The board reads the window of the policy extension's certificate to 2099, and 9999 as no end.
    "openssl: a delegation by the policy extension of a certificate valid for 100 years": (
        release_of(by_extension(days=36500)),
        ("Invalid timestamp", "2099"),
    ),
    "openssl: a delegation by the policy extension, not critical": (
        release_of(by_extension(critical=False)),
        ("Policy extension is not critical", "not critical"),
    ),
    # Key usage, where a certificate has it.
    "openssl: a signer whose key usage is digitalSignature": (
        release_of(direct(SIGNER + "keyUsage = critical, digitalSignature\n")),
        None,
    ),
    "openssl: a signer whose key usage is keyCertSign alone": (
        release_of(direct(SIGNER + "keyUsage = critical, keyCertSign\n")),
        ("lacks digitalSignature", "lacks digitalSignature"),
    ),
    "openssl: an issuer whose key usage is keyCertSign and cRLSign": (
        release_of(below(AUTHORITY + "keyUsage = critical, keyCertSign, cRLSign\n")),
        None,
    ),
    "openssl: an issuer whose key usage lacks keyCertSign": (
        release_of(below(AUTHORITY + "keyUsage = critical, digitalSignature, cRLSign\n")),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    "openssl: an issuer whose basic constraints say it is no authority": (
        release_of(below("basicConstraints = critical, CA:FALSE\n")),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    "openssl: an issuer without basic constraints": (
        release_of(below("subjectKeyIdentifier = hash\n")),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    # Path lengths.
    "openssl: a signer below an issuer of path length 0": (
        release_of(below(AUTHORITY.replace("TRUE", "TRUE, pathlen:0"))),
        None,
    ),
    "openssl: an issuer below an issuer of path length 0": (
        release_of(below(AUTHORITY.replace("TRUE", "TRUE, pathlen:0"), AUTHORITY)),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    "openssl: an issuer below an issuer of path length 1": (
        release_of(below(AUTHORITY.replace("TRUE", "TRUE, pathlen:1"), AUTHORITY)),
        None,
    ),
    # Keys and digests.
    "openssl: a P-384 signer": (release_of(direct(key=("P-384",), digest="sha384")), None),
    "openssl: an RSA 2048 signer": (release_of(direct(key=("RSA-2048",))), None),
    "openssl: an RSA 1024 signer": (
        release_of(direct(key=("RSA-1024",))),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    "openssl: an RSA 4096 signer": (release_of(direct(key=("RSA-4096",))), None),
    "openssl: an RSA 4100 signer": (release_of(direct(key=("RSA-4100",))), ("beyond 4096", "beyond 4096")),
    "openssl: an RSA signer with a 32-bit exponent": (release_of(direct(key=("RSA-2048", 4294967291))), None),
    "openssl: an RSA signer with a 33-bit exponent": (
        release_of(direct(key=("RSA-2048", 4294967311))),
        ("exponent of 33 bits", "exponent of 33 bits"),
    ),
    "openssl: a bundle with an RSA 4608 authority that nothing needs": (
        release_of(bundled_certificate("RSA-4608")),
        ("beyond 4096", "beyond 4096"),
    ),
    "openssl: a bundle with a key of 3840 bits and an exponent of 3839, and 95 claims by it": (
        heavy_bundle(95),
        ("exponent of 3839 bits", "exponent of 3839 bits"),
    ),
    # The budget charges a P-384 check twice what a P-256 check costs: the genuine trust and credential, and ten
    # claims by a P-384 key ahead of them, stay within it; eleven do not.
    "openssl: 10 claims by a P-384 key ahead of a genuine delegation": (heavy_bundle(10, key=("P-384", None)), None),
    "openssl: 11 claims by a P-384 key ahead of a genuine delegation": (
        heavy_bundle(11, key=("P-384", None)),
        ("too complex", "too complex"),
    ),
    # Names of issuers match as they are encoded.
    "openssl: a signer whose issuer is the root's name in other letter case": (
        release_of(under_namesake(str.swapcase)),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    "openssl: a signer with an empty issuer name": (
        release_of(under_namesake(lambda value: value, "utf8only", empty=True)),
        ("name tag or value is invalid", "empty"),
    ),
    "openssl: a signer whose issuer is the root's name as a PrintableString": (
        release_of(under_namesake(lambda subject: subject, "default")),
        ("invalid certificate chain", "does not lead to the root"),
    ),
    # Patterns match with the case of letters; credential names map a-z alone to upper case.
    "flatc: a trust pattern in upper case": (release_of(delegated("OSTREL.*")), None),
    "flatc: a trust pattern in lower case": (
        release_of(delegated("ostrel.*")),
        ("Boot authorization failed", "holds no credential"),
    ),
    "flatc: a credential in lower case": (release_of(direct(name=SYSTEM_FIRMWARE.lower())), None),
    "flatc: a credential with a dotless i": (
        release_of(direct(name="ostrel.f\u0131rmware.release.system")),
        ("Boot authorization failed", "holds no credential"),
    ),
    "flatc: a credential with a long s": (
        release_of(direct(name="ostrel.firmware.release.\u017fystem")),
        ("Boot authorization failed", "holds no credential"),
    ),
    # The credential's window, at the instant at which the board's clock starts.
    "flatc: a credential that ends as the clock starts": (release_of(direct(not_after=CLOCK_START)), None),
    "flatc: a credential that ended 1 ms before the clock starts": (
        release_of(direct(not_after=CLOCK_START - 1)),
        ("Boot authorization failed", "holds no credential"),
    ),
    "flatc: a credential that starts as the clock does": (release_of(direct(not_before=CLOCK_START)), None),
    "flatc: a credential that starts 1 ms after the clock": (
        release_of(direct(not_before=CLOCK_START + 1)),
        ("Boot authorization failed", "holds no credential"),
    ),
    # The bundle's limits: 128 items, of 8 KiB each where the board reads them.
    "flatc: a bundle of 128 items": (release_of(with_items_count(128)), None),
    "flatc: a bundle of 129 items": (release_of(with_items_count(129)), ("too large", "more than 128")),
    "flatc: a policy of at most 8192 bytes": (release_of(policy_at_the_limit(over=False)), None),
    "flatc: a policy of more than 8192 bytes": (release_of(policy_at_the_limit(over=True)), ("too large", "more than 8192")),
    "flatc: an item of another type of 9000 bytes": (release_of(with_item(OTHER_TYPE, 9000)), None),
    "flatc: a bundle that unpacks to 256 KiB": (release_of(bundle_at_the_limit(over=False)), None),
    "flatc: a bundle that unpacks to more than 256 KiB": (
        release_of(bundle_at_the_limit(over=True)),
        ("Credentials are too large", "unpacks to more than 262144 bytes"),
    ),
    # Strings of the manifest hold Unicode scalar values.
    "hand: a version with a lone low surrogate": (
        release_of(direct(), document=version('"\\udc00"')),
        ("lone surrogate", "lone surrogate"),
    ),
    "hand: a version with a lone high surrogate": (
        release_of(direct(), document=version('"\\ud800"')),
        ("surrogate", "lone surrogate"),
    ),
    "hand: a member named by a lone low surrogate": (
        release_of(direct(), document=member_named("\\udc00")),
        ("lone surrogate", "lone surrogate"),
    ),
    "hand: a version with a surrogate pair": (release_of(direct(), document=version('"\\ud83d\\ude00"')), None),
    # ENCF's padding.
    "hand: ENCF with PKCS#7 padding": (encrypted_release(), None),
    "hand: ENCF whose padding bytes do not hold their count": (
        encrypted_release(lambda length: bytes(pad_count(length))),
        ("padding", "padding"),
    ),
    "hand: ENCF whose padding is one byte longer than the length in its header": (
        encrypted_release(lambda length: bytes([pad_count(length) + 1]) * pad_count(length)),
        ("padding", "padding"),
    ),
    # ENCF's block size, 16 bytes to 1 MiB.
    "hand: ENCF with blocks of 16 bytes": (encrypted_release(block_size=16), None),
    "hand: ENCF with blocks of 15 bytes": (
        encrypted_release(block_size=15),
        ("invalid block size: 15 bytes", "no ENCF header that the board reads"),
    ),
    "hand: ENCF with blocks of 1 MiB": (encrypted_release(block_size=1 << 20), None),
    "hand: ENCF with blocks of 1 MiB and a byte": (
        encrypted_release(block_size=(1 << 20) + 1),
        ("invalid block size: 1048577 bytes", "no ENCF header that the board reads"),
    ),
}




def served_as(document):
    """Signed by a direct signer, under the hand-written manifest `document(firmware)`, which may name no firmware."""

    def make(secrets, firmware):
        shop = Workshop(secrets)
        signer, items = direct()(shop)
        return signed(shop, signer, items, {"firmware.bin": firmware}, document(firmware))

    return make


# Where a network boot's verdict differs from that of the flash, or its answer is the point: name: (maker, the
# verdict from flash as in ROWS, the board's answer to the boot server, the tools' refusal of it for `serve`).
NETWORK_ROWS = {
    "hand: a phash that names other bytes": (
        served_as(lambda firmware: firmware_manifest(firmware).replace(hash_text(firmware).encode(), hash_text(b"other").encode(), 1)),
        None,
        "hash mismatch",
        "phash",
    ),
    "hand: a manifest without components": (
        served_as(lambda firmware: manifest()),
        ("Cannot boot", "names no firmware"),
        "no firmware to start",
        "names no firmware",
    ),
    "hand: a firmware at -0": (
        served_as(lambda firmware: firmware_manifest(firmware, address="-0")),
        ("Cannot boot", "starts nothing"),
        "no firmware to start",
        "starts nothing",
    ),
}
