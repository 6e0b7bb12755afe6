"""Releases made from docs/release-format.md and docs/security.md alone, with none of the tools' code for a format:
keys, certificates and signatures by the openssl command line, policies and bundles by flatc from the two schemas,
LZMA by xz, and manifests and ENCF streams written out here by hand.
"""
import base64
import hashlib
import hmac
import json
import os
import struct
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from tovractl.paths import ROOT
from tovractl.security.release import Release

SCHEMAS = ROOT / "firmware/libzelt"
BUNDLE_MAGIC = bytes.fromhex("883701010101010501")
POLICY_EXTENSION = "2.999.1.1.1.1.1.5.1"
SYSTEM_FIRMWARE = "OSTREL.FIRMWARE.RELEASE.SYSTEM"
NO_EXPIRY = 7289654400000
TRUST, CRED = 0, 2
ADDRESS = 0x100000
SIGNER = "basicConstraints = critical, CA:FALSE\n"
AUTHORITY = "basicConstraints = critical, CA:TRUE\n"


def hash_text(data: bytes) -> str:
    return "SHA256-" + base64.b64encode(hashlib.sha256(data).digest()).decode()


def run(*command, stdin: bytes | None = None) -> bytes:
    return subprocess.run(command, input=stdin, check=True, capture_output=True).stdout


@dataclass
class Certificate:
    pem: Path
    key: Path

    @property
    def der(self) -> bytes:
        return run("openssl", "x509", "-in", self.pem, "-outform", "DER")

    @property
    def fingerprint(self) -> bytes:
        return hashlib.sha256(self.der).digest()


class Workshop:
    """A folder of keys and certificates under the root of a secrets folder."""

    def __init__(self, secrets):
        self.folder = Path(tempfile.mkdtemp(prefix="standard-tools-"))
        self.made = 0
        root_pem = self._path("root.pem")
        run("openssl", "x509", "-inform", "DER", "-in", secrets.folder / "root.crt", "-out", root_pem)
        self.root = Certificate(root_pem, secrets.folder / "root.key")
        self.default_key = secrets.default_key

    def _path(self, name: str) -> Path:
        self.made += 1
        return self.folder / f"{self.made}-{name}"

    def key(self, kind="P-256", exponent=None) -> Path:
        """`P-256`, `P-384` or `RSA-BITS`."""
        path = self._path("key.pem")
        if kind.startswith("P-"):
            options = ["-algorithm", "EC", "-pkeyopt", f"ec_paramgen_curve:{kind}"]
        else:
            options = ["-algorithm", "RSA", "-pkeyopt", f"rsa_keygen_bits:{kind[4:]}"]
            options += ["-pkeyopt", f"rsa_keygen_pubexp:{exponent}"] if exponent else []
        run("openssl", "genpkey", *options, "-out", path)
        return path

    def issue(
        self, issuer: Certificate, subject: str, extensions=SIGNER, key=None, digest="sha256", forced=False, days=3650
    ) -> Certificate:
        """`subject` as `openssl req -subj` takes it; `extensions` as the lines of an extension section. A `forced`
        key goes into the certificate without signing its request, which openssl would not verify."""
        key = key or self.key()
        request, issued, section = self._path("request.pem"), self._path("cert.pem"), self._path("extensions.cnf")
        section.write_text("[issued]\n" + extensions)
        requester = self.key() if forced else key
        run("openssl", "req", "-new", "-key", requester, "-subj", subject, "-out", request)
        public = self._path("public.pem")
        run("openssl", "pkey", "-in", key, "-pubout", "-out", public)
        run(
            "openssl", "x509", "-req", "-in", request, "-CA", issuer.pem, "-CAkey", issuer.key,
            "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", str(days), f"-{digest}",
            "-extfile", section, "-extensions", "issued", "-force_pubkey", public, "-out", issued,
        )  # fmt: skip
        return Certificate(issued, key)

    def namesake_of_root(self, subject: str, string_mask="utf8only") -> Certificate:
        """A self-signed certificate under the root's key, by another spelling or encoding of the root's name."""
        config, pem = self._path("namesake.cnf"), self._path("namesake.pem")
        config.write_text(f"[req]\ndistinguished_name = name\nstring_mask = {string_mask}\n[name]\n")
        run(
            "openssl", "req", "-new", "-x509", "-config", config, "-key", self.root.key, "-subj", subject,
            "-days", "3650", "-addext", "basicConstraints = critical, CA:TRUE", "-out", pem,
        )  # fmt: skip
        return Certificate(pem, self.root.key)

    def sign(self, key: Path, data: bytes) -> bytes:
        source = self._path("signed")
        source.write_bytes(data)
        return run("openssl", "dgst", "-sha256", "-sign", key, source)

    def flatc(self, schema: str, document: dict, root_type=None) -> bytes:
        source = self._path("document.json")
        source.write_text(json.dumps(document))
        out = self._path("flatc")
        out.mkdir()
        options = ["--root-type", root_type] if root_type else []
        run("flatc", "-b", *options, "-o", out, SCHEMAS / schema, source)
        return (out / source.with_suffix(".bin").name).read_bytes()

    def policy(
        self, signer: Certificate, holder: Certificate, kind: int, name: str, not_before=0, not_after=NO_EXPIRY, forged=False
    ):
        """A `forged` policy's signature has its last bit changed: checking it takes as long as checking a true one."""
        body = self.flatc(
            "pki/policy.fbs",
            {
                "kind": kind,
                "holder": list(holder.fingerprint),
                "name": name,
                "not_before": not_before,
                "not_after": not_after,
                "value": 1,
            },
            root_type="zelt.schema.policy_body",
        )
        signature = bytearray(self.sign(signer.key, body))
        signature[-1] ^= 1 if forged else 0
        envelope = {"body": list(body), "signer": list(signer.fingerprint), "signature": list(signature)}
        return self.flatc("pki/policy.fbs", envelope)

    def credential(self, signer: Certificate, holder: Certificate, name=SYSTEM_FIRMWARE, **window) -> bytes:
        return self.policy(signer, holder, CRED, name, **window)

    def bundle(self, items: list[tuple[int, bytes]]) -> bytes:
        """Items of (type, data): 1 a certificate, 2 a policy."""
        content = self.flatc(
            "trust/bundle.fbs", {"created": 0, "items": [{"type": kind, "data": list(data)} for kind, data in items]}
        )
        packed = run("xz", "--format=lzma", "--stdout", stdin=content)
        # xz writes the unpacked size as unknown, which the board refuses.
        return BUNDLE_MAGIC + packed[:5] + struct.pack("<Q", len(content)) + packed[13:]

    def encf(self, plaintext: bytes, padding: bytes | None = None, block_size=4096) -> bytes:
        """An ENCF stream under the default key, with `padding` in place of PKCS#7's."""
        key, iv = self.default_key, os.urandom(16)
        count = 16 - len(plaintext) % 16
        padded = plaintext + (padding if padding is not None else bytes([count]) * count)
        encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
        ciphertext = encryptor.update(padded) + encryptor.finalize()
        header = b"ENCF" + struct.pack("<HHII", 1, 1, len(plaintext), block_size) + iv
        parts = [header, hmac_sha256(key, header)]
        for number, start in enumerate(range(0, len(ciphertext), block_size), 1):
            block = ciphertext[start : start + block_size]
            parts += [block, hmac_sha256(key, block + struct.pack("<I", number))]
        return b"".join(parts)


def hmac_sha256(key: bytes, data: bytes) -> bytes:
    return hmac.digest(key, data, "sha256")


def component(name: str, stored: bytes, size: int, address=ADDRESS, phash=None, encryption="none", kind="bin") -> str:
    return (
        f'{{"name": "{name}", "type": "{kind}", "address": {address}, "size": {size}, "compression": "none", '
        f'"encryption": "{encryption}", "phash": "{phash}", "ehash": "{hash_text(stored)}"}}'
    )


def manifest(*components: str, version='"1.0"') -> bytes:
    return f'{{"version": {version}, "components": [{", ".join(components)}]}}\n'.encode()


def firmware_manifest(firmware: bytes, **members) -> bytes:
    return manifest(component("firmware.bin", firmware, len(firmware), phash=hash_text(firmware), **members))


def signed(
    shop: Workshop,
    signer: Certificate,
    items: list[tuple[int, bytes]],
    components: dict,
    document: bytes,
) -> Release:
    """Only the files of the `Release` are used: the folder that it writes."""
    release = Release()
    release.files = {
        "META/Ostrel.mf": document,
        "META/Ostrel.sig": shop.sign(signer.key, document),
        "META/Ostrel.crt": signer.der,
        "META/Ostrel.cpol": shop.bundle(items),
        **components,
    }
    return release


def certificate_item(certificate: Certificate) -> tuple[int, bytes]:
    return 1, certificate.der


def policy_item(data: bytes) -> tuple[int, bytes]:
    return 2, data
