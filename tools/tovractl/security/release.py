"""A release: its components, its manifest, and the files that vouch for the manifest (docs/release-format.md)."""
import base64
import hashlib
import json
from pathlib import Path

from tovractl.security import credentials, streams
from tovractl.security.key_store import FIRMWARE_KEY_NAME

STEM = "META/Ostrel"


def hash_text(data):
    return "SHA256-" + base64.b64encode(hashlib.sha256(data).digest()).decode()


def encryption_keys(secrets):
    """By name: the identifier that a manifest gives, and the key."""
    return {"default": ("default:0", secrets.default_key), "store": (f"{FIRMWARE_KEY_NAME}:0", secrets.firmware_key)}


class Release:
    """`files` maps the paths under /flash0 to their contents."""

    def __init__(self, version="1.0", compress=False, key=None):
        """`key` is one of `encryption_keys`, or None to store the components in the clear."""
        self.files = {}
        self.manifest = {"version": version, "components": []}
        self._compress = compress
        self._key = None
        if key:
            self.manifest["enckey"], self._key = key

    def add(self, name, kind, data, **members):
        packed = streams.compress(data) if self._compress else data
        stored = streams.encrypt(packed, self._key) if self._key else packed
        self.files[name] = stored
        self.manifest["components"].append(
            {
                "name": name,
                "type": kind,
                "size": len(data),
                "csize": len(packed),
                "compression": "lzma" if self._compress else "none",
                "encryption": "aes-cbc" if self._key else "none",
                "phash": hash_text(data),
                "ehash": hash_text(stored),
                **members,
            }
        )
        return self

    def add_firmware(self, data, address):
        """An odd address starts the firmware in Thumb state, at the even address below it."""
        self.add("firmware.bin", "bin", data, address=address & ~1)
        if address & 1:
            # The entry is where the last binary is loaded: so one of the firmware's bytes is loaded once more.
            self.add("entry.bin", "bin", data[1:2], address=address)
        return self

    def add_bitstream(self, data):
        return self.add("logic.tbit", "bit", data)

    def leave_unsigned(self):
        self.files[f"{STEM}.mf"] = json.dumps(self.manifest, indent=2).encode() + b"\n"
        return self

    def sign_as(self, signer, certificates=(), policies=()):
        """`certificates` and `policies` go into the bundle, and lead from a root to the signer's credentials."""
        self.leave_unsigned()
        self.files[f"{STEM}.sig"] = signer.sign(self.files[f"{STEM}.mf"])
        self.files[f"{STEM}.crt"] = signer.der
        self.files[f"{STEM}.cpol"] = credentials.bundle([issuer.der for issuer in certificates], policies)
        return self

    def sign(self, root):
        """Signs with a key that is made for this release, and authorised by the root for system firmware."""
        signer = root.issue("Tovra Release Signer")
        granted = credentials.policy(root, signer, credentials.Kind.CRED, credentials.SYSTEM_FIRMWARE)
        return self.sign_as(signer, policies=[granted])

    def write(self, folder):
        for name, data in self.files.items():
            path = Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        return folder
