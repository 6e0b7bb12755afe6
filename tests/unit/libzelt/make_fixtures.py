"""Writes the files that the unit tests read, with the tools' own implementation of each format."""
import shutil
import struct
import sys
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509.oid import NameOID

from support import credential_cases
from tovractl import schemas
from tovractl.security import certificates, credentials, device_keys, key_store, streams
from tovractl.security.key_store import ItemType
from tovractl.security.release import Release
from tovractl.security.secrets_folder import Secrets

# The tests know these values.
STREAM_KEY = bytes(range(32))
SYMKEYS = bytes(range(64))
CHIP_KEY = bytes([7] * 32)
DEVICE_ID_CODE = 0
TAG = bytes.fromhex("0102030405060708")

DER = serialization.Encoding.DER


def streams_files():
    plain = b"".join(b"line %d of the firmware\n" % (number * number) for number in range(4000))
    packed = streams.compress(plain)
    return {
        "plain": plain,
        "plain.lzma": packed,
        "plain.lzma.encf": streams.encrypt(packed, STREAM_KEY, 1000),
        **{f"{size}.encf": streams.encrypt(plain[:size], STREAM_KEY, 32) for size in (0, 15, 16, 31, 32, 100)},
    }


def request(identity, **attributes):
    oids = {"cn": NameOID.COMMON_NAME, "dnq": NameOID.DN_QUALIFIER}
    name = x509.Name([x509.NameAttribute(oids[key], value) for key, value in attributes.items()])
    return x509.CertificateSigningRequestBuilder(name).sign(identity.key, hashes.SHA256()).public_bytes(DER)


def pki_files(root, device):
    extension = x509.UnrecognizedExtension(certificates.POLICY_OID, certificates.ASN1_NULL)
    authority = root.issue("vendor/emailAddress=x@example.org", authority=True, trust="acme-*")
    # The TLS library prints each of these names as "CN=???".
    lookalike_root = certificates.Identity.self_signed("\u6839")
    plain_request = request(device, cn="a")
    sec1 = serialization.PrivateFormat.TraditionalOpenSSL
    return {
        "authority.crt": authority.der,
        "authority.pem": authority.pem,
        "authority.key": authority.key_pem + b"\0",
        "authority.sec1.pem": authority.key.private_bytes(serialization.Encoding.PEM, sec1, serialization.NoEncryption()),
        "not_critical.crt": root.issue("lax", extensions=[(extension, False)]).der,
        "no_qualifier.crt": root.issue("nameless", extensions=[(extension, True)]).der,
        "lookalike_root.crt": lookalike_root.der,
        "lookalike_authority.crt": lookalike_root.issue("\u526f", authority=True).der,
        "self_signed_leaf.crt": certificates.Identity.self_signed("alone", authority=False).der,
        "plain.csr": plain_request,
        "plain.csr.pem": x509.load_der_x509_csr(plain_request).public_bytes(serialization.Encoding.PEM),
        "qualified.csr": request(device, cn="a", dnq="trust1"),
        "trust.pol": credentials.policy(root, authority, credentials.Kind.TRUST, "acme-*", 1000, 2000),
    }


def odd_policies(root, holder):
    """Binary forms that the board meets only from a faulty or hostile tool."""
    schema = schemas.load("libzelt/pki/policy.fbs")

    def envelope(**body):
        packed = schemas.pack(schemas.table(schema.policy_bodyT, **body)) if body else None
        return schemas.pack(schemas.table(schema.policy_envelopeT, body=packed, signer=root.fingerprint, signature=b"s"))

    return {
        "terse.pol": envelope(kind=credentials.Kind.CRED, holder=holder.fingerprint, name="x"),
        "short_holder.pol": envelope(kind=credentials.Kind.CRED, holder=holder.fingerprint[:31], name="x"),
        "bodiless.pol": envelope(),
    }


def odd_names():
    """A subject without a common name, with a repeated attribute."""
    key = certificates.new_key()
    oids = [NameOID.DOMAIN_COMPONENT, NameOID.DOMAIN_COMPONENT, NameOID.ORGANIZATION_NAME]
    name = x509.Name([x509.NameAttribute(oid, value) for oid, value in zip(oids, ["first", "second", "ExampleOrg"])])
    builder = x509.CertificateBuilder(name, name, key.public_key(), 1, certificates.VALID_FROM, certificates.VALID_TO)
    return {"no_common_name.crt": builder.sign(key, hashes.SHA256()).public_bytes(DER)}


def key_store_files(secrets, device, master):
    record = schemas.table(schemas.load("libzelt/store/secmod.fbs").secmod_recordT, text0="first", text5="last")
    foreign = certificates.Identity.self_signed("foreign root")
    items = [
        (ItemType.CERTIFICATE, "device", device.der),
        (ItemType.PRIVATE_KEY, "device", device.key_pem + b"\0"),
        (ItemType.SIGNING_REQUEST, "device", request(device, cn="device")),
        (ItemType.SYMKEY, "k", SYMKEYS),
        (ItemType.SECMOD, "module", schemas.pack(record)),
        (ItemType.POLICY, "granted", credential_cases.credential(foreign, device)),
        (ItemType.CERTIFICATE, "foreign", foreign.der),
    ]
    soft = key_store.soft_keys(secrets)
    return {
        "soft.kdb": key_store.encode(soft, items),
        "wide_offsets.kdb": key_store.encode(soft, items, "<q"),
        "zero.kdb": key_store.encode(key_store.ZERO_KEYS, items),
        "hwkeys.kdb": key_store.encode(key_store.hard_keys(secrets, master, "hwkeys.kdb"), items),
        "twice.kdb": key_store.encode(soft, [items[0], (ItemType.CERTIFICATE, "again", device.der), items[3]]),
    }


def tls_files(secrets, root):
    """Key stores of a device whose certificate comes from an authority below the root."""
    authority = root.issue("authority", authority=True)
    device = authority.issue("device")
    own = [(ItemType.CERTIFICATE, "device", device.der), (ItemType.PRIVATE_KEY, "device", device.key_pem + b"\0")]
    issuers = {"chain": [root, authority], "gap": [root], "forged": [root, root.issue("authority", authority=True)]}
    files = {}
    for name, stored in issuers.items():
        items = [(ItemType.CERTIFICATE, f"issuer{number}", issuer.der) for number, issuer in enumerate(stored)]
        files[f"tls_{name}.kdb"] = key_store.encode(key_store.soft_keys(secrets), items + own)
    return files


def release_files(secrets, root):
    files = {}
    refused = credential_cases.REFUSED | credential_cases.TOO_COSTLY
    for verdict, cases in (("granted", credential_cases.GRANTED), ("refused", refused)):
        for name, case in cases.items():
            signed = Release().sign_as(*case(root))
            files |= {f"{verdict}/{name}/{Path(path).suffix[1:]}": data for path, data in signed.files.items()}
    several = Release(compress=True, key=("", secrets.default_key))
    several.add_bitstream(struct.pack("<IH", 0xAA995566, 0x1234))
    several.add("first.bin", "bin", b"first", address=0x100000).add("notes.txt", "data", b"not loaded")
    several.add("second.bin", "bin", b"second", address=0x200000).sign(root)
    return files | {f"several/{path}": data for path, data in several.files.items()}


def main(folder):
    secrets = Secrets()
    root = secrets.root()
    device = root.issue("device")
    premaster = device_keys.premaster_key(secrets, DEVICE_ID_CODE, TAG)
    master = device_keys.master_secret(premaster, certificates.private_key(CHIP_KEY).public_key())
    files = {"premaster": premaster, "authkey": device_keys.authorization_key(secrets, premaster), "master": master}
    files |= streams_files() | pki_files(root, device) | odd_policies(root, device) | odd_names()
    files |= key_store_files(secrets, device, master)
    files |= tls_files(secrets, root) | release_files(secrets, root)
    shutil.rmtree(folder, ignore_errors=True)
    for name, data in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main(Path(sys.argv[1]))
