"""The two encodings of a stored component: LZMA-alone and ENCF (docs/release-format.md)."""
import hmac
import lzma
import os
import struct

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

DICTIONARY_SIZE = 1024 * 1024
ENCF_BLOCK_SIZE = 64 * 1024
IV_SIZE = 16


def compress(data):
    stream = lzma.compress(data, lzma.FORMAT_ALONE, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": DICTIONARY_SIZE}])
    # The encoder writes "unknown" for the size, which a board refuses.
    return stream[:5] + struct.pack("<Q", len(data)) + stream[13:]


def aes_cbc(key, iv, data):
    padder = padding.PKCS7(algorithms.AES.block_size).padder()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(padder.update(data) + padder.finalize()) + encryptor.finalize()


def mac(key, message):
    return hmac.digest(key, message, "sha256")


def encrypt(data, key, block_size=ENCF_BLOCK_SIZE):
    iv = os.urandom(IV_SIZE)
    header = struct.pack("<4sHHII16s", b"ENCF", 1, 1, len(data), block_size, iv)
    ciphertext = aes_cbc(key, iv, data)
    parts = [header, mac(key, header)]
    for number, start in enumerate(range(0, len(ciphertext), block_size), 1):
        block = ciphertext[start : start + block_size]
        parts += [block, mac(key, block + struct.pack("<I", number))]
    return b"".join(parts)
