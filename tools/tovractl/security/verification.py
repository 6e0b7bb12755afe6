"""Whether a board would start a release from flash (docs/security.md, docs/release-format.md), checked before
anything of it is sent, so that an update does not remove a working release for one that cannot start.

`check(folder, root)` raises `Refused` with the first reason found: the manifest, the files, the signature, the
signer's chain to the root, its credential, and the components that the board loads.
"""
import hmac
import lzma
import struct
from pathlib import Path

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from tovractl import schemas
from tovractl.security import manifest as manifests
from tovractl.security import x509_reading
from tovractl.security.credentials import BUNDLE_MAGIC, CERTIFICATE_ITEM, POLICY_ITEM, Kind
from tovractl.security.release import STEM, hash_text

LARGEST_META_FILE = 1 << 20
LARGEST_BUNDLE = 256 * 1024
MOST_BUNDLE_ITEMS = 128
LARGEST_BUNDLE_ITEM = 8 * 1024
CREDENTIALS = (b"OSTREL.FIRMWARE.RELEASE.SYSTEM", b"OSTREL.FIRMWARE.TEST.SYSTEM")
# The board maps the letters a-z alone to upper case.
ASCII_UPPER = bytes.maketrans(b"abcdefghijklmnopqrstuvwxyz", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ")
# A board's clock starts at 2020-02-11T07:21:27.517Z with every boot, and a credential must be in force at that instant.
BOARD_CLOCK_MS = 1581405687517
DEEPEST_CHAIN = 8
# Where a flat binary may be loaded: below the end, and outside the device's keys and the boot loader.
LOAD_END = 0x10000000
RESERVED = [range(0x28000, 0x30000), range(0x3D00000, 0x8000000)]
# A component at address 0, and every bitstream, goes to a buffer of the heap.
LARGEST_BUFFER = 20 * 1024 * 1024
# The board starts nothing at 0 or at this address and above.
END_OF_ENTRIES = 0x800000
LOADED = ("bin", "bit")
ARMOUR = b"-----"
SHORTEST_CERTIFICATE = 6
DEFAULT_KEY = "default:0"
ENCF_HEADER = 32
ENCF_BLOCKS = range(16, 1048577)
LZMA_HEADER = 13
LZMA_PROPERTIES = 225
LZMA_SIZE_MISSING = (1 << 64) - 1
LARGEST_DICTIONARY = 16 * 1024 * 1024


class Refused(Exception):
    """Why the board would not start the release."""


def _verifies(public_key, signature: bytes, data: bytes, algorithm=None) -> bool:
    algorithm = algorithm or hashes.SHA256()
    try:
        if isinstance(public_key, rsa.RSAPublicKey):
            public_key.verify(signature, data, padding.PKCS1v15(), algorithm)
        elif isinstance(public_key, ec.EllipticCurvePublicKey):
            public_key.verify(signature, data, ec.ECDSA(algorithm))
        else:
            return False
    except (InvalidSignature, ValueError):
        return False
    return True


def _fingerprint(certificate: x509.Certificate) -> bytes:
    return certificate.fingerprint(hashes.SHA256())


def _matches(pattern: bytes, name: bytes) -> bool:
    """Byte for byte, and with the case of letters: `*` stands for any bytes and `?` for one."""
    in_pattern = in_name = 0
    behind_star, star_end = None, 0
    while in_name < len(name):
        left = in_pattern < len(pattern)
        if left and pattern[in_pattern] == ord("*"):
            in_pattern += 1
            behind_star, star_end = in_pattern, in_name
        elif left and pattern[in_pattern] in (ord("?"), name[in_name]):
            in_pattern, in_name = in_pattern + 1, in_name + 1
        elif behind_star is not None:
            star_end += 1
            in_pattern, in_name = behind_star, star_end
        else:
            return False
    return all(byte == ord("*") for byte in pattern[in_pattern:])


def _is_root(certificate: x509.Certificate) -> bool:
    """Self-issued, by the names as encoded, and an authority: so a board takes a root."""
    try:
        authority = certificate.extensions.get_extension_for_class(x509.BasicConstraints).value.ca
    except x509.ExtensionNotFound:
        authority = False
    return authority and x509_reading.issued_by(certificate, certificate)


def _issues(issuer: x509.Certificate, subject: x509.Certificate) -> bool:
    """Whether the board's check of one link passes: an authority that may sign certificates, by its name and its
    key, with keys of the sizes that the check takes."""
    return (
        x509_reading.authority(issuer)[0]
        and x509_reading.issued_by(subject, issuer)
        and x509_reading.bounded_for_chains(issuer)
        and x509_reading.bounded_for_chains(subject)
        and _verifies(issuer.public_key(), subject.signature, subject.tbs_certificate_bytes, subject.signature_hash_algorithm)
    )


class _Policy:
    def __init__(self, data: bytes):
        schema = schemas.load("libzelt/pki/policy.fbs")
        envelope = schema.policy_envelopeT.InitFromObj(schema.policy_envelope.GetRootAs(data, 0))
        self.signed = bytes(envelope.body or b"")
        self.signer = bytes(envelope.signer or b"")
        self.signature = bytes(envelope.signature or b"")
        body = schema.policy_bodyT.InitFromObj(schema.policy_body.GetRootAs(self.signed, 0))
        self.kind = body.kind
        self.holder = bytes(body.holder or b"")
        self.name = bytes(body.name or b"")
        self.window = (body.notBefore, body.notAfter)
        self.raw = data


class _Extension:
    """The policy that a certificate's extension grants: trust in its dnQualifier's pattern."""

    kind = Kind.TRUST

    def __init__(self, pattern: bytes):
        self.name = pattern


def _work_of_check_by(signer: x509.Certificate) -> int:
    key = signer.public_key()
    return 128 if isinstance(key, ec.EllipticCurvePublicKey) and key.curve.key_size > 256 else 64


class _TooComplex(Exception):
    """The board's search for a credential has spent its budget."""


TOO_COMPLEX = "its credentials are too complex to evaluate: the board's check of them takes more than 1600 units of work"


class _Work:
    """The board's search for a credential, step by step and in its order, charged as docs/security.md says: 64 units
    for each signature checked, 128 where the key is on P-384, 1 for each search for an issuer and each question
    whether a certificate may issue a policy, and for each comparison of a policy's pattern with a name the product of
    their lengths / 32768. Beyond 1600 units the board stops, and every check that is left fails."""

    BUDGET = 25 * 64

    def __init__(self, credentials: "_Credentials", bundle_certificates: list):
        self.credentials = credentials
        self.done = 0
        # The board keeps its certificates in the order of their fingerprints: the root, and the bundle's.
        known = {credentials.root: credentials.certificates[credentials.root]}
        for certificate in bundle_certificates:
            known.setdefault(_fingerprint(certificate), certificate)
        self.known = dict(sorted(known.items()))
        self.policies, seen = [], set()
        for item in credentials.policies:
            if item.raw not in seen:
                seen.add(item.raw)
                self.policies.append(item)
        self.issuers = {}
        self.extensions = {}
        self.established = set()
        self.open = []

    def spend(self, work: int):
        self.done += work
        if self.done > self.BUDGET:
            raise _TooComplex

    def get(self, fingerprint: bytes) -> x509.Certificate:
        if fingerprint not in self.known:
            raise LookupError
        return self.known[fingerprint]

    def is_root(self, certificate) -> bool:
        return _fingerprint(certificate) == self.credentials.root

    def signed_certificate(self, issuer, subject) -> bool:
        self.spend(_work_of_check_by(issuer))
        return _issues(issuer, subject)

    def signed_policy(self, signer, claim) -> bool:
        self.spend(_work_of_check_by(signer))
        return _verifies(signer.public_key(), claim.signature, claim.signed)

    def allows(self, held, wanted) -> bool:
        self.spend(len(held.name) * len(wanted.name) // 32768)
        kind_fits = held.kind == Kind.TRUST or (held.kind == Kind.CRED and wanted.kind == Kind.GROUP)
        return kind_fits and _matches(held.name, wanted.name)

    def issuer_of(self, subject):
        key = _fingerprint(subject)
        if key in self.issuers:
            return self.issuers[key]
        self.spend(1)
        found = None
        for candidate in self.known.values():
            if x509_reading.issued_by(subject, candidate) and self.signed_certificate(candidate, subject):
                found = candidate
                break
        else:
            # Then the key store, which holds the root alone.
            root = self.known[self.credentials.root]
            if x509_reading.issued_by(subject, root) and self.signed_certificate(root, subject):
                found = root
        if found is not None:
            self.issuers[key] = found
        return found

    def issuers_of(self, subject) -> list:
        line = []
        while not self.is_root(subject) and len(line) < DEEPEST_CHAIN:
            subject = self.issuer_of(subject)
            if subject is None:
                break
            line.append(subject)
        return line

    def may_issue(self, wanted, issuer) -> bool:
        if self.is_root(issuer):
            return True
        question = (id(wanted), _fingerprint(issuer))
        if len(self.open) >= DEEPEST_CHAIN or question in self.open:
            return False
        self.spend(1)
        self.open.append(question)
        try:
            pattern = x509_reading.trust_pattern(issuer)
            return self.by_extension(wanted, issuer, pattern) if pattern is not None else self.by_policy(wanted, issuer)
        finally:
            self.open.pop()

    def by_extension(self, wanted, holder, pattern) -> bool:
        granted = self.extensions.setdefault(_fingerprint(holder), _Extension(pattern))
        if not self.allows(granted, wanted):
            return False
        issuer = self.issuer_of(holder)
        return issuer is not None and self.may_issue(granted, issuer)

    def by_policy(self, wanted, holder) -> bool:
        holder_fingerprint = _fingerprint(holder)
        for candidate in [item for item in self.policies if item.holder == holder_fingerprint]:
            self.get(candidate.signer)
            if not self.allows(candidate, wanted):
                continue
            if id(candidate) not in self.established and not self.genuine(candidate):
                continue
            self.established.add(id(candidate))
            if self.issuer_of(holder) is None:
                raise LookupError
            return True
        return False

    def genuine(self, claim) -> bool:
        signer = self.get(claim.signer)
        if not self.signed_policy(signer, claim) or not self.may_issue(claim, signer):
            return False
        line = self.issuers_of(signer)
        # The whole line, with each issuer's limits, is checked as well; that costs nothing of the budget.
        return self.is_root(line[-1] if line else signer) and self.credentials.chains(signer)

    def verify(self, claim) -> bool:
        """Whether the board's search ends within the budget; its verdict on the policy is the tools' own check's."""
        try:
            self.genuine(claim)
        except LookupError:
            pass
        except _TooComplex:
            return False
        return True


class _Credentials:
    """The root, the signer, and what the bundle brings."""

    def __init__(self, root: x509.Certificate, signer: x509.Certificate, bundle: bytes):
        self.root = _fingerprint(root)
        self.certificates = {self.root: root, _fingerprint(signer): signer}
        self.policies = []
        self.bundled = []
        # The board reads every item before it evaluates any, and one that it cannot read voids the bundle; it skips
        # items of other types, and takes an empty policy for none.
        for number, (kind, data) in enumerate(self._items(bundle), 1):
            if len(data) > LARGEST_BUNDLE_ITEM and kind in (CERTIFICATE_ITEM, POLICY_ITEM):
                raise Refused(f"{STEM}.cpol has an item {number} of more than {LARGEST_BUNDLE_ITEM} bytes")
            if kind == CERTIFICATE_ITEM:
                try:
                    certificate = x509_reading.read(data)
                except x509_reading.Unreadable as unreadable:
                    raise Refused(f"{STEM}.cpol has a certificate (item {number}) that the board refuses: {unreadable}")
                if _is_root(certificate) and _fingerprint(certificate) != self.root:
                    raise Refused("the credential bundle brings a root of its own")
                self.certificates.setdefault(_fingerprint(certificate), certificate)
                self.bundled.append(certificate)
            elif kind == POLICY_ITEM and data:
                try:
                    self.policies.append(_Policy(data))
                except (ValueError, TypeError, IndexError, AttributeError, struct.error):
                    raise Refused(f"{STEM}.cpol has a policy (item {number}) that the board cannot read") from None

    @staticmethod
    def _items(bundle: bytes) -> list:
        if not bundle.startswith(BUNDLE_MAGIC):
            raise Refused(f"{STEM}.cpol is no credential bundle")
        try:
            decoder = lzma.LZMADecompressor(lzma.FORMAT_ALONE)
            content = decoder.decompress(bundle[len(BUNDLE_MAGIC) :], LARGEST_BUNDLE + 1)
            if len(content) > LARGEST_BUNDLE:
                raise Refused(f"{STEM}.cpol unpacks to more than {LARGEST_BUNDLE} bytes")
            schema = schemas.load("libzelt/trust/bundle.fbs")
            items = schema.bundleT.InitFromObj(schema.bundle.GetRootAs(content, 0)).items or []
            listed = [(item.type, bytes(item.data or b"")) for item in items]
        except (lzma.LZMAError, ValueError, TypeError, IndexError, AttributeError, struct.error):
            raise Refused(f"{STEM}.cpol is damaged") from None
        if len(listed) > MOST_BUNDLE_ITEMS:
            raise Refused(f"{STEM}.cpol has {len(listed)} items, more than {MOST_BUNDLE_ITEMS}")
        return listed

    def issuer_of(self, certificate: x509.Certificate, below: int):
        """The certificate that signed this one, is an authority, and allows `below` authorities beneath it."""
        for candidate in self.certificates.values():
            if candidate is certificate:
                continue
            path_length = x509_reading.authority(candidate)[1]
            if (path_length is None or below <= path_length) and _issues(candidate, certificate):
                return candidate
        return None

    def chains(self, certificate: x509.Certificate) -> bool:
        for below in range(DEEPEST_CHAIN + 1):
            if _fingerprint(certificate) == self.root:
                return True
            certificate = self.issuer_of(certificate, below)
            if certificate is None:
                return False
        return False

    def signed_by(self, policy: _Policy) -> x509.Certificate | None:
        certificate = self.certificates.get(policy.signer)
        if certificate is None or not self.chains(certificate):
            return None
        return certificate if _verifies(certificate.public_key(), policy.signature, policy.signed) else None

    def trusted_for(self, name: bytes) -> set[bytes]:
        """The certificates that may issue the policy `name`: the root, and those that it delegates to, eight deep."""
        trusted = {self.root}
        for _ in range(DEEPEST_CHAIN):
            more = {
                fingerprint
                for fingerprint, certificate in self.certificates.items()
                if fingerprint not in trusted and self._delegated(certificate, fingerprint, name, trusted)
            }
            if not more:
                break
            trusted |= more
        return trusted

    def _delegated(self, certificate, fingerprint: bytes, name: bytes, trusted: set) -> bool:
        if not self.chains(certificate):
            return False
        pattern = x509_reading.trust_pattern(certificate)
        if pattern is not None and _matches(pattern, name):
            issuer = self.issuer_of(certificate, 0)
            if issuer is not None and _fingerprint(issuer) in trusted:
                return True
        return any(
            policy.kind == Kind.TRUST
            and policy.holder == fingerprint
            and policy.signer in trusted
            and _matches(policy.name, name)
            and self.signed_by(policy)
            for policy in self.policies
        )

    def credential_of(self, signer: x509.Certificate, work: "_Work") -> bool:
        """The board evaluates each credential of the signer that is in force, in the bundle's order and whatever its
        name, until its budget is spent; a credential whose evaluation is cut short counts for nothing."""
        holder = _fingerprint(signer)
        for policy in work.policies:
            if policy.kind != Kind.CRED or policy.holder != holder:
                continue
            if not policy.window[0] <= BOARD_CLOCK_MS <= policy.window[1]:
                continue
            if (
                work.verify(policy)
                and policy.name.translate(ASCII_UPPER) in CREDENTIALS
                and policy.signer in self.trusted_for(policy.name)
                and self.signed_by(policy)
            ):
                return True
        if work.done > work.BUDGET:
            raise Refused(TOO_COMPLEX)
        return False


def _read(folder: Path, name: str, largest: int | None = None) -> bytes:
    path = folder / name
    if not path.is_file():
        raise Refused(f"it has no {name}")
    if largest is not None and path.stat().st_size > largest:
        raise Refused(f"{name} has more than {largest} bytes")
    return path.read_bytes()


def _components(manifest: bytes) -> manifests.Manifest:
    try:
        return manifests.read(manifest)
    except manifests.Invalid as invalid:
        raise Refused(f"{STEM}.mf is refused: {invalid}") from None


def _check_placement(component: manifests.Component):
    start, size = component.address, component.size
    if start == 0 or component.type == "bit":
        if not 0 <= size <= LARGEST_BUFFER:
            raise Refused(f"{component.name} has {size} bytes, more than the board loads into its heap")
        return
    clashes = [reserved.start for reserved in RESERVED if start < reserved.stop and start + size > reserved.start]
    if start < 0 or size < 0 or start >= LOAD_END or size > LOAD_END - start or clashes:
        raise Refused(f"{component.name} would be loaded over memory that the boot loader keeps, at {start:#x}")


def _check_entry(components: list):
    binaries = [component for component in components if component.type == "bin"]
    if not binaries:
        raise Refused("the manifest names no firmware")
    entry = binaries[-1].address
    if not 0 < entry < END_OF_ENTRIES:
        raise Refused(f"the board starts nothing at {entry:#x}, the address of the manifest's last flat binary")


def _check_key(folder: Path, component: manifests.Component, name: str, keys: dict):
    """The header of an encrypted component is signed with its key, so a wrong key shows before any block."""
    if name not in keys:
        return
    stored = (folder / component.name).read_bytes()
    header, tag = stored[:ENCF_HEADER], stored[ENCF_HEADER : 2 * ENCF_HEADER]
    if not stored.startswith(b"ENCF") or not hmac.compare_digest(hmac.digest(keys[name], header, "sha256"), tag):
        raise Refused(f"{component.name} is not encrypted with the key {name} of the secrets folder")


def _decrypted(component: manifests.Component, stored: bytes, key: bytes) -> bytes:
    """The plaintext of an ENCF stream, or a refusal where the board's decryptor would stop."""
    try:
        magic, major, minor, length, block_size, iv = struct.unpack_from("<4sHHII16s", stored)
    except struct.error:
        raise Refused(f"{component.name} is cut short in its ENCF header") from None
    if (magic, major, minor) != (b"ENCF", 1, 1) or not ENCF_BLOCKS.start <= block_size < ENCF_BLOCKS.stop:
        raise Refused(f"{component.name} has no ENCF header that the board reads")
    ciphertext, position, number = b"", 2 * ENCF_HEADER, 1
    needed = (length + 16) // 16 * 16
    while len(ciphertext) < needed:
        block = stored[position : position + min(block_size, needed - len(ciphertext))]
        tag = stored[position + len(block) : position + len(block) + 32]
        if not block or not hmac.compare_digest(hmac.digest(key, block + struct.pack("<I", number), "sha256"), tag):
            raise Refused(f"{component.name} has a block {number} that is not authentic")
        ciphertext, position, number = ciphertext + block, position + len(block) + 32, number + 1
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(ciphertext) + decryptor.finalize()
    # PKCS#7: the ciphertext's length leaves room for 1 to 16 bytes of padding, each holding their count.
    if padded[length:] != bytes([needed - length]) * (needed - length):
        raise Refused(f"{component.name} has padding that does not match the length in its ENCF header")
    return padded[:length]


def _unpacked(component: manifests.Component, packed: bytes) -> bytes:
    """As much of an LZMA-alone stream as the board would deliver: up to its stated size."""
    if len(packed) < LZMA_HEADER:
        raise Refused(f"{component.name} is cut short in its LZMA header")
    properties, dictionary, size = packed[0], *struct.unpack_from("<IQ", packed, 1)
    if properties >= LZMA_PROPERTIES or size == LZMA_SIZE_MISSING or min(dictionary, size) > LARGEST_DICTIONARY:
        raise Refused(f"{component.name} has an LZMA header that the board refuses")
    try:
        return lzma.LZMADecompressor(lzma.FORMAT_ALONE).decompress(packed, max_length=component.size)
    except lzma.LZMAError:
        raise Refused(f"{component.name} does not unpack") from None


def _check_contents(component: manifests.Component, stored: bytes, key: bytes | None, network: bool):
    """The board loads `size` bytes of what the stored file gives once decrypted and unpacked, and a network boot
    checks their hash against `phash`. An encrypted component whose key the secrets folder does not have is left to
    the board."""
    if component.encryption == "aes-cbc":
        if key is None:
            return
        stored = _decrypted(component, stored, key)
    delivered = _unpacked(component, stored) if component.compression == "lzma" else stored
    if len(delivered) < component.size:
        raise Refused(f"{component.name} gives {len(delivered)} bytes, fewer than the {component.size} of its size")
    if network and hash_text(delivered[: component.size]) != component.phash:
        raise Refused(f"{component.name} does not load as the bytes that its phash names")


def check(folder: Path, root_certificate: bytes, enforced=True, keys=None, network=False):
    """`root_certificate` is the DER form of the root that the board trusts, and `keys` are the encryption keys that
    it has, by the names that a manifest gives them. A board that is not in the enforced mode starts a release whose
    hashes fit, unless its signature is there and wrong. `network` checks as a network boot does, which also holds
    what it loads to `phash`."""
    folder = Path(folder)
    manifest = _read(folder, f"{STEM}.mf", LARGEST_META_FILE)
    release = _components(manifest)
    # The board opens the components that it loads, and no other.
    loaded = [component for component in release.components if component.type in LOADED]
    if missing := [component.name for component in loaded if not (folder / component.name).is_file()]:
        raise Refused(f"it has no {', '.join(missing)}, which the manifest names")
    if enforced or (folder / f"{STEM}.sig").exists():
        _check_signature(folder, manifest, root_certificate, enforced)
    key_name = release.enckey or DEFAULT_KEY
    for component in loaded:
        stored = _read(folder, component.name)
        if hash_text(stored) != component.ehash:
            raise Refused(f"{component.name} is not the file that the manifest names")
        _check_placement(component)
        if component.encryption == "aes-cbc":
            _check_key(folder, component, key_name, keys or {})
        _check_contents(component, stored, (keys or {}).get(key_name), network)
    _check_entry(release.components)


def _check_signature(folder: Path, manifest: bytes, root_certificate: bytes, enforced: bool):
    signature = _read(folder, f"{STEM}.sig", LARGEST_META_FILE)
    certificate = _read(folder, f"{STEM}.crt", LARGEST_META_FILE)
    if certificate.startswith(ARMOUR) or len(certificate) < SHORTEST_CERTIFICATE or not signature:
        # The board cannot check such a signature, and starts the release only where it need not.
        if enforced:
            raise Refused(f"{STEM}.crt is not a certificate in DER form, or {STEM}.sig is empty")
        return
    try:
        signer = x509_reading.read(certificate)
    except x509_reading.Unreadable as unreadable:
        raise Refused(f"{STEM}.crt is refused: {unreadable}") from None
    if not x509_reading.may_sign_documents(signer):
        raise Refused(f"{STEM}.crt may not sign a manifest: its key usage lacks digitalSignature")
    if not _verifies(signer.public_key(), signature, manifest):
        raise Refused(f"{STEM}.sig is not the signature of the manifest by {STEM}.crt")
    if not enforced:
        return
    credentials = _Credentials(x509.load_der_x509_certificate(root_certificate), signer, _read(folder, f"{STEM}.cpol", LARGEST_META_FILE))
    work = _Work(credentials, credentials.bundled)
    try:
        work.issuers_of(signer)
    except _TooComplex:
        raise Refused(TOO_COMPLEX) from None
    if not credentials.chains(signer):
        raise Refused("its signer's certificate does not lead to the root of the secrets folder")
    if not credentials.credential_of(signer, work):
        raise Refused("its signer holds no credential for system firmware from the root of the secrets folder")
