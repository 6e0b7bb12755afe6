"""Certificates as a board reads them (docs/security.md, "Certificates"): which it takes at all, which may issue
certificates or sign a manifest, how an issuer is found by its name, and the trust pattern of the policy extension.
"""
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import ExtensionOID, NameOID, ObjectIdentifier

from tovractl.security.certificates import POLICY_OID

PEM_BEGIN = b"-----BEGIN CERTIFICATE-----"
LARGEST_RSA_MODULUS = 4096
LARGEST_RSA_EXPONENT_BITS = 32
# The checks of a line of issuers refuse smaller RSA keys.
SMALLEST_RSA_MODULUS = 2048
CURVES = (ec.SECP256R1, ec.SECP384R1)
HASHES = (hashes.SHA224, hashes.SHA256, hashes.SHA384, hashes.SHA512)
ANY_POLICY = ObjectIdentifier("2.5.29.32.0")
NETSCAPE_CERTIFICATE_TYPE = ObjectIdentifier("2.16.840.1.113730.1.1")
# The extensions that the board understands, and so may be critical.
UNDERSTOOD = {
    ExtensionOID.BASIC_CONSTRAINTS,
    ExtensionOID.KEY_USAGE,
    ExtensionOID.EXTENDED_KEY_USAGE,
    ExtensionOID.SUBJECT_ALTERNATIVE_NAME,
    NETSCAPE_CERTIFICATE_TYPE,
    POLICY_OID,
}
WINDOW_YEARS = range(1900, 2100)
ENDLESS_YEAR = 9999
# The string types of a name's value that the board reads; it skips the others.
TEXT_TAGS = (12, 19, 22)


class Unreadable(ValueError):
    """The board refuses the certificate as it reads it."""


def read(data: bytes) -> x509.Certificate:
    """DER, or PEM that ends with a NUL, of which the first certificate counts."""
    if data.endswith(b"\0") and PEM_BEGIN in data[: data.index(b"\0")]:
        text = data[: data.index(b"\0")]
        try:
            certificate = x509.load_pem_x509_certificate(text[text.index(PEM_BEGIN) :])
        except ValueError:
            raise Unreadable("it is no certificate in PEM form") from None
    else:
        try:
            certificate = x509.load_der_x509_certificate(data)
        except ValueError:
            raise Unreadable("it is no certificate in DER form") from None
    try:
        _require_readable(certificate)
    except (ValueError, x509.DuplicateExtension, x509.UnsupportedGeneralNameType) as refusal:
        raise Unreadable(str(refusal)) from None
    return certificate


def _require_readable(certificate: x509.Certificate):
    if not certificate.issuer.rdns:
        raise Unreadable("its issuer's name is empty")
    if not isinstance(certificate.signature_hash_algorithm, HASHES):
        raise Unreadable("it is signed with a digest that the board does not know")
    key = certificate.public_key()
    if isinstance(key, rsa.RSAPublicKey):
        exponent = key.public_numbers().e
        if key.key_size > LARGEST_RSA_MODULUS or exponent.bit_length() > LARGEST_RSA_EXPONENT_BITS:
            raise Unreadable(
                f"its RSA key of {key.key_size} bits with an exponent of {exponent.bit_length()} bits is beyond "
                f"{LARGEST_RSA_MODULUS} and {LARGEST_RSA_EXPONENT_BITS} bits"
            )
    elif not isinstance(key, ec.EllipticCurvePublicKey) or not isinstance(key.curve, CURVES):
        raise Unreadable("its key is neither RSA nor on P-256 or P-384")
    for extension in certificate.extensions:
        if extension.oid == ExtensionOID.NAME_CONSTRAINTS:
            raise Unreadable("it has name constraints, which the board does not keep")
        if extension.critical and not _understood(extension):
            raise Unreadable(f"it has a critical extension {extension.oid.dotted_string} that the board does not know")
    if _has_policy_extension(certificate):
        if trust_pattern(certificate) is None:
            raise Unreadable("it has the policy extension but no dnQualifier")
        # Its window is the policy's, which the board reads from the year 1900 to 2099, and 9999 as no end.
        for instant in (certificate.not_valid_before, certificate.not_valid_after):
            if instant.year not in WINDOW_YEARS and instant.year != ENDLESS_YEAR:
                raise Unreadable(f"its policy extension's window has a year {instant.year}, outside 1900 to 2099")


def _understood(extension: x509.Extension) -> bool:
    if extension.oid == ExtensionOID.CERTIFICATE_POLICIES:
        return all(policy.policy_identifier == ANY_POLICY for policy in extension.value)
    return extension.oid in UNDERSTOOD


def _has_policy_extension(certificate: x509.Certificate) -> bool:
    try:
        extension = certificate.extensions.get_extension_for_oid(POLICY_OID)
    except x509.ExtensionNotFound:
        return False
    if not extension.critical:
        raise Unreadable("its policy extension is not critical")
    return True


def trust_pattern(certificate: x509.Certificate) -> bytes | None:
    """The policies that the extension lets the holder issue: its subject's last dnQualifier of a string type that
    the board reads, as bytes."""
    if not _has_policy_extension(certificate):
        return None
    qualifiers = [
        attribute
        for attribute in certificate.subject.get_attributes_for_oid(NameOID.DN_QUALIFIER)
        if attribute._type.value in TEXT_TAGS
    ]
    return qualifiers[-1].value.encode() if qualifiers else None


def _key_usage(certificate: x509.Certificate) -> x509.KeyUsage | None:
    try:
        return certificate.extensions.get_extension_for_class(x509.KeyUsage).value
    except x509.ExtensionNotFound:
        return None


def authority(certificate: x509.Certificate) -> tuple[bool, int | None]:
    """Whether it may issue certificates (an authority, whose key usage, if any, holds keyCertSign), and the length
    of the path that it allows below it."""
    try:
        constraints = certificate.extensions.get_extension_for_class(x509.BasicConstraints).value
    except x509.ExtensionNotFound:
        return False, None
    usage = _key_usage(certificate)
    return constraints.ca and (usage is None or usage.key_cert_sign), constraints.path_length


def may_sign_documents(certificate: x509.Certificate) -> bool:
    """Whether its key usage, if any, holds digitalSignature."""
    usage = _key_usage(certificate)
    return usage is None or usage.digital_signature


def bounded_for_chains(certificate: x509.Certificate) -> bool:
    """The checks of a line of issuers take no RSA key below 2048 bits, of the issued or of the issuer."""
    key = certificate.public_key()
    return not isinstance(key, rsa.RSAPublicKey) or key.key_size >= SMALLEST_RSA_MODULUS


def _element(data: bytes, at: int) -> tuple[int, int]:
    """The start of the content of the DER element at `at`, and the end of the element."""
    length, start = data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, start = int.from_bytes(data[start : start + count], "big"), start + count
    return start, start + length


def names_as_encoded(certificate: x509.Certificate) -> tuple[bytes, bytes]:
    """The issuer and the subject fields, as they are encoded in the certificate."""
    tbs = certificate.tbs_certificate_bytes
    at, _ = _element(tbs, 0)
    fields = []
    while len(fields) < 6:
        start, end = _element(tbs, at)
        if not fields and tbs[at] != 0xA0:
            fields.append(b"")  # no version: the serial number comes first
        fields.append(tbs[at:end])
        at = end
    _version, _serial, _algorithm, issuer, _validity, subject = fields
    return issuer, subject


def issued_by(subject: x509.Certificate, issuer: x509.Certificate) -> bool:
    """An issuer's subject is encoded as the issuer field of all that it issues: the names match byte for byte."""
    return names_as_encoded(subject)[0] == names_as_encoded(issuer)[1]
