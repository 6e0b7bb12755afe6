"""X.509 certificates with their private keys."""
import hashlib
from dataclasses import dataclass
from datetime import datetime

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.x509.oid import NameOID

POLICY_OID = x509.ObjectIdentifier("2.999.1.1.1.1.1.5.1")
ASN1_NULL = b"\x05\x00"

# A board has no calendar and checks no dates, so ours do not end.
VALID_FROM = datetime(2020, 1, 1)
VALID_TO = datetime(9999, 12, 31, 23, 59, 59)


def new_key():
    return ec.generate_private_key(ec.SECP256R1())


def private_key(scalar):
    return ec.derive_private_key(int.from_bytes(scalar, "big"), ec.SECP256R1())


def _name(common_name, trust):
    attributes = [x509.NameAttribute(NameOID.COMMON_NAME, common_name)]
    if trust is not None:
        # The usual string type of this attribute has no '*'.
        attributes.append(x509.NameAttribute(NameOID.DN_QUALIFIER, trust, x509.name._ASN1Type.UTF8String))
    return x509.Name(attributes)


def _certificate(subject, key, issuer, issuer_key, authority, path_length=None, extensions=()):
    builder = x509.CertificateBuilder(issuer, subject, key.public_key(), x509.random_serial_number())
    builder = builder.not_valid_before(VALID_FROM).not_valid_after(VALID_TO)
    for extension, critical in [(x509.BasicConstraints(authority, path_length), True), *extensions]:
        builder = builder.add_extension(extension, critical)
    return builder.sign(issuer_key, hashes.SHA256())


@dataclass(frozen=True)
class Identity:
    certificate: x509.Certificate
    key: object

    @classmethod
    def load(cls, certificate_der, key_pem):
        loaded = cls(x509.load_der_x509_certificate(certificate_der), serialization.load_pem_private_key(key_pem, None))
        if loaded.key.public_key().public_numbers() != loaded.certificate.public_key().public_numbers():
            raise ValueError("the key does not belong to the certificate")
        return loaded

    @classmethod
    def self_signed(cls, common_name, authority=True, key=None):
        key = key or new_key()
        name = _name(common_name, None)
        return cls(_certificate(name, key, name, key, authority), key)

    def issue(self, common_name, authority=False, path_length=None, trust=None, key=None, extensions=()):
        """A certificate under this one. `trust` is a pattern of the policies that it may issue, by the extension.

        `extensions` are further pairs of an extension and whether it is critical.
        """
        key = key or new_key()
        if trust is not None:
            extensions = [*extensions, (x509.UnrecognizedExtension(POLICY_OID, ASN1_NULL), True)]
        subject = _name(common_name, trust)
        issued = _certificate(subject, key, self.certificate.subject, self.key, authority, path_length, extensions)
        return Identity(issued, key)

    def sign(self, data):
        """As `openssl dgst -sha256 -sign` does."""
        if isinstance(self.key, rsa.RSAPrivateKey):
            return self.key.sign(data, padding.PKCS1v15(), hashes.SHA256())
        return self.key.sign(data, ec.ECDSA(hashes.SHA256()))

    @property
    def der(self):
        return self.certificate.public_bytes(serialization.Encoding.DER)

    @property
    def pem(self):
        return self.certificate.public_bytes(serialization.Encoding.PEM)

    @property
    def key_pem(self):
        encoding, form = serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8
        return self.key.private_bytes(encoding, form, serialization.NoEncryption())

    @property
    def fingerprint(self):
        return hashlib.sha256(self.der).digest()
