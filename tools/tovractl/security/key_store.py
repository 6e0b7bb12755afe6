"""Key-store files (docs/key-store-format.md)."""
import enum
import hashlib
import os
import struct
from typing import NamedTuple

from tovractl.security.streams import IV_SIZE, aes_cbc, mac

FIRMWARE_KEY_NAME = "firmware"
TAG = b"ZELT:AES_256_CBC:SHA256"
VERSION = 3
ITEM_HEADER_MAC_SIZE = 8
HARD_KEY_ITERATIONS = 100


class ItemType(enum.IntEnum):
    CERTIFICATE = 0
    SIGNING_REQUEST = 1
    PRIVATE_KEY = 2
    POLICY = 3
    SYMKEY = 5
    SECMOD = 7


class KeyPair(NamedTuple):
    encryption: bytes
    mac: bytes


ZERO_KEYS = KeyPair(bytes(32), bytes(32))


def soft_keys(secrets):
    encryption = mac(secrets.soft_key_secret, secrets.soft_key_label)
    return KeyPair(encryption, mac(secrets.soft_key_secret, encryption))


def hard_keys(secrets, master_secret, file_name):
    labels = (prefix + file_name.encode() for prefix in (secrets.hard_encryption_prefix, secrets.hard_mac_prefix))
    return KeyPair(*(hashlib.pbkdf2_hmac("sha256", label, master_secret, HARD_KEY_ITERATIONS) for label in labels))


def encode(keys, items, offset_format="<i"):
    """The file of `items`, each a type, a name and data. `offset_format` is how a block's place goes into its MAC."""

    def encrypted(plaintext):
        iv = os.urandom(IV_SIZE)
        return iv + aes_cbc(keys.encryption, iv, plaintext)

    def mac_at(offset, block):
        return mac(keys.mac, block + struct.pack(offset_format, offset))

    body = b""
    for kind, name, data in items:
        plaintext = name.encode() + data
        block = encrypted(plaintext)
        header = encrypted(struct.pack("<HHIII", kind, len(name.encode()), len(data), len(plaintext), len(block)))
        body += header + mac_at(len(body), header)[:ITEM_HEADER_MAC_SIZE]
        body += block + mac_at(len(body), block)
    header = encrypted(struct.pack("<24sIII", TAG, VERSION, len(items), len(body)))
    return header + mac_at(0, header) + body


def standard_items(secrets):
    """What a new board's key store holds."""
    return [
        (ItemType.CERTIFICATE, "root-ca", secrets.root_certificate),
        (ItemType.SYMKEY, FIRMWARE_KEY_NAME, secrets.firmware_key),
    ]
