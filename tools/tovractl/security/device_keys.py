"""The keys that a board derives at every boot, computed as a factory would to personalise it (docs/security.md)."""
import hashlib
import struct

from cryptography.hazmat.primitives.asymmetric import ec

from tovractl.security.certificates import private_key

PREMASTER_ITERATIONS = 10000
AUTHORIZATION_ITERATIONS = 101
P256_ORDER = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551


def premaster_key(secrets, device_id_code, tag):
    """`tag` has the eight bytes of the tag block, in the order that its two words give them when read as big-endian."""
    seed = struct.pack("<I", device_id_code) + tag
    return hashlib.pbkdf2_hmac("sha256", seed, secrets.premaster_salt, PREMASTER_ITERATIONS)


def authorization_key(secrets, premaster):
    return hashlib.pbkdf2_hmac("sha256", secrets.authorization_label + b"\0", premaster, AUTHORIZATION_ITERATIONS)


def master_secret(premaster, chip_public_key):
    """The public half of the secure element's key is enough: the premaster key is the other side's private one."""
    scalar = premaster
    while not 0 < int.from_bytes(scalar, "big") < P256_ORDER:
        scalar = hashlib.sha256(scalar).digest()
    shared = private_key(scalar).exchange(ec.ECDH(), chip_public_key)
    return hashlib.sha256(premaster + shared).digest()
