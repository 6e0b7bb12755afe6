"""Releases signed under the root, and what a board in the enforced mode does with each: the one table that the board
and the tools' check are both held to. Each row makes a release from the secrets and the firmware, and says whether
it starts (None) or why it is refused: a text of the board's console and one of the tools' refusal.
"""
import json
import os
import struct
from dataclasses import dataclass
from typing import Callable

from cryptography import x509
from cryptography.hazmat.primitives import serialization

from support import credential_cases, standard_cases
from tovractl.security.certificates import Identity
from tovractl.security.credentials import SYSTEM_FIRMWARE, Kind, policy
from tovractl.security import streams
from tovractl.security.release import STEM, Release, encryption_keys, hash_text

ADDRESS = 0x100000
CLOCK_START = credential_cases.CLOCK_START


@dataclass
class Refusal:
    board: str
    tool: str


@dataclass
class Row:
    make: Callable
    verdict: Refusal | None
    # The board's verdict is seen in every run of the tests, not only under soak.
    sampled: bool = True


def release(firmware, address=ADDRESS, **encoding) -> Release:
    return Release(**encoding).add_firmware(firmware, address)


def signed(root, built: Release, document: bytes | None = None, **window) -> Release:
    """Signed as `release new` signs, with the manifest `document` in place of the one that `built` describes."""
    signer = root.issue("Tovra Release Signer")
    built.sign_as(signer, policies=[policy(root, signer, Kind.CRED, SYSTEM_FIRMWARE, **window)])
    if document is not None:
        built.files[f"{STEM}.mf"] = document
        built.files[f"{STEM}.sig"] = signer.sign(document)
    return built


def text_of(built: Release) -> bytes:
    return json.dumps(built.manifest, indent=2).encode() + b"\n"


def with_manifest(change: Callable[[bytes, Release], bytes]):
    """A release whose signed manifest is `change` of the one that it would have."""
    return lambda s, firmware: signed(s.root(), built := release(firmware), change(text_of(built), built))


def with_component(**members):
    """The firmware's component with members changed; a member set to None is left out."""

    def change(_, built):
        component = built.manifest["components"][0]
        component.update(members)
        for key in [key for key, value in members.items() if value is None]:
            del component[key]
        return text_of(built)

    return with_manifest(change)


def moved(name, stored_as=""):
    """The firmware named `name`, and stored there or at `stored_as`; None for a name that no volume can hold."""

    def make(s, firmware):
        built = release(firmware)
        built.manifest["components"][0]["name"] = name
        stored = built.files.pop("firmware.bin")
        if stored_as is not None:
            built.files[stored_as or name] = stored
        return signed(s.root(), built)

    return make


def name_of_length(length):
    """16 folders deep, as the longest name may be."""
    folders = ("a" * 60 + "/") * 16
    return folders + "x" * (length - len(folders) - len(".bin")) + ".bin"


def components_twice(good_first):
    """Two `components` lists; the other one names a firmware that is not the file."""

    def change(text, built):
        good = json.dumps(built.manifest["components"])
        other = json.dumps([{**built.manifest["components"][0], "ehash": "SHA256-" + "A" * 43 + "="}])
        lists = [good, other] if good_first else [other, good]
        return ('{"version": "1.0", "components": %s, "components": %s}' % tuple(lists)).encode()

    return with_manifest(change)


def nested(depth, closed=True):
    """The manifest with a member whose arrays make the document `depth` levels deep; a hostile one leaves them open."""
    arrays = depth - 1
    inner = b"[" * arrays + (b"]" * arrays if closed else b"")
    return with_manifest(lambda text, _: b'{"nest": ' + inner + b", " + text[1:])


def named_twice(s, firmware):
    built = release(firmware)
    built.manifest["components"].append(dict(built.manifest["components"][0]))
    return signed(s.root(), built)


def with_data_component(name, stored):
    """A component that the boot loader does not load, and that may not be there."""

    def make(s, firmware):
        built = release(firmware).add(name, "data", b"notes")
        if not stored:
            del built.files[name]
        return signed(s.root(), built)

    return make


def firmware_last(s, firmware):
    """Two flat binaries: the manifest's last one, whose address is the entry, is the firmware."""
    return signed(s.root(), Release().add("other.bin", "bin", bytes(64), address=0x200000).add_firmware(firmware, ADDRESS))


def packed_release(s, firmware):
    return release(firmware, compress=True, key=encryption_keys(s)["default"])


def _resized(built: Release, size: int) -> bytes:
    built.manifest["components"][0]["size"] = size
    return text_of(built)


def credential_window(**window):
    return lambda s, firmware: signed(s.root(), release(firmware), **window)


def pem_certificate(s, firmware):
    built = signed(s.root(), release(firmware))
    certificate = x509.load_der_x509_certificate(built.files[f"{STEM}.crt"])
    built.files[f"{STEM}.crt"] = certificate.public_bytes(serialization.Encoding.PEM)
    return built


def by_credentials(case):
    return lambda s, firmware: release(firmware).sign_as(*case(s.root()))


def refused(board, tool):
    return Refusal(board, tool)


# The board's bounds on what a release brings it (docs/release-format.md). Zeros pack to a few KiB, so that a row at a
# bound of the heap writes little to flash; a META file at its bound takes 1 MiB of flash0's 11.7 MiB.
MIB = 1 << 20
LARGEST_META_FILE = MIB
LARGEST_HEAP_COMPONENT = 20 * MIB
LARGEST_DICTIONARY = 16 * MIB


def stating_dictionary(packed: bytes, size: int) -> bytes:
    """The LZMA-alone stream with `size` as the dictionary in its header: a stream decodes under any larger one."""
    return packed[:1] + struct.pack("<I", size) + packed[5:]


def with_heap_component(size, kind="bit", dictionary=None):
    """Beside the firmware, a component of `size` zeros that the board loads into a buffer of its heap: a bitstream,
    or a flat binary at address 0 ahead of the firmware; packed under a header that states `dictionary`, if given."""

    def make(s, firmware):
        built = Release(compress=True)
        if kind == "bit":
            built.add_firmware(firmware, ADDRESS).add_bitstream(bytes(size))
        else:
            built.add("heap.bin", "bin", bytes(size), address=0).add_firmware(firmware, ADDRESS)
        if dictionary:
            name = "logic.tbit" if kind == "bit" else "heap.bin"
            built.files[name] = stating_dictionary(built.files[name], dictionary)
            component = next(component for component in built.manifest["components"] if component["name"] == name)
            component["ehash"] = hash_text(built.files[name])
        return signed(s.root(), built)

    return make


def with_dictionary(stated):
    """The firmware followed by zeros to one byte more than `stated`, packed under an LZMA header that states a
    dictionary of `stated` bytes, which is then what the board needs. It is loaded at its address, not into the heap."""

    def make(s, firmware):
        data = firmware + bytes(stated + 1 - len(firmware))
        built = Release(compress=True).add_firmware(data, ADDRESS)
        built.files["firmware.bin"] = stating_dictionary(built.files["firmware.bin"], stated)
        built.manifest["components"][0]["ehash"] = hash_text(built.files["firmware.bin"])
        return signed(s.root(), built)

    return make


# The board takes a certificate file with bytes after the certificate, the tools do not: one of the two readings that
# still differ, so that file is all zeros at its bound.
NO_ROOM_AFTER = ("crt",)


def meta_file_of(name, size):
    """A signed release whose META file `name` is made `size` bytes long: the manifest with white space after it, which
    the manifest may have, and each other file with zeros after what it holds, or in its place where nothing may
    follow it."""

    def make(s, firmware):
        if name == "mf":
            built = release(firmware)
            text = text_of(built)
            return signed(s.root(), built, text + b" " * (size - len(text)))
        built = signed(s.root(), release(firmware))
        stored = built.files[f"{STEM}.{name}"]
        kept = b"" if name in NO_ROOM_AFTER else stored
        built.files[f"{STEM}.{name}"] = kept + bytes(size - len(kept))
        return built

    return make


def too_large(name):
    return refused(f"{STEM}.{name}' is too large", f"{STEM}.{name} has more than {LARGEST_META_FILE} bytes")


MANIFEST_REFUSED = "Ostrel.mf is refused"

ROWS = {
    "genuine": Row(lambda s, firmware: signed(s.root(), release(firmware)), None),
    # A member twice, a NUL, bytes after the end: one reading of the signed bytes.
    "components twice, the good list first": Row(components_twice(True), refused("the member 'components' twice", "'components' twice")),
    "components twice, the good list last": Row(components_twice(False), refused("the member 'components' twice", "'components' twice")),
    "a member of a component twice": Row(
        with_manifest(lambda text, _: text.replace(b'"type": "bin"', b'"type": "bit", "type": "bin"')),
        refused("the member 'type' twice", "'type' twice"),
    ),
    "a NUL and more text after the manifest": Row(
        with_manifest(lambda text, _: text + b'\0{"components": []}'), refused("holds a NUL", "NUL")
    ),
    "a second document after the manifest": Row(
        with_manifest(lambda text, _: text + b"{}"), refused("must not be followed by other values", "Extra data")
    ),
    "a byte-order mark before the manifest": Row(
        with_manifest(lambda text, _: b"\xef\xbb\xbf" + text), refused("byte-order mark", "byte-order mark")
    ),
    # One bound on nesting for every reader; the board's parser would follow any depth that its heap holds.
    "a manifest 32 levels deep": Row(nested(32), None),
    "a manifest 33 levels deep": Row(nested(33), refused("nests 33 levels deep, more than 32", "33 levels deep, more than 32")),
    "a manifest of 200000 open arrays": Row(
        nested(200000, closed=False), refused("nests 200002 levels deep, more than 32", "200002 levels deep, more than 32")
    ),
    "brackets and an escaped quote within a string of the manifest": Row(
        with_manifest(lambda text, _: b'{"note": "\\"' + b"[" * 40 + b'", ' + text[1:]), None
    ),
    "a manifest 100000 levels deep, each level closed": Row(
        nested(100000), refused("nests 100000 levels deep, more than 32", "100000 levels deep, more than 32")
    ),
    "white space around the manifest": Row(with_manifest(lambda text, _: b" \t\r\n" + text + b"\n\n"), None),
    # What the board refuses in a component.
    "no phash": Row(with_component(phash=None), refused("'phash' as a string", "'phash' as a string")),
    "type exe": Row(with_component(type="exe"), refused("Unknown component type 'exe'", "type 'exe'")),
    "compression LZMA": Row(with_component(compression="LZMA"), refused("invalid compression", "compression 'LZMA'")),
    "encryption AES-CBC": Row(with_component(encryption="AES-CBC"), refused("unsupported encryption", "'AES-CBC'")),
    "an address given as true": Row(with_component(address=True), refused("32-bit integer", "32-bit integer")),
    "a size given as 4096.0": Row(with_component(size=4096.0), refused("32-bit integer", "32-bit integer")),
    "a size larger than the firmware": Row(
        lambda s, firmware: signed(s.root(), built := release(firmware), _resized(built, len(firmware) + 1)),
        refused("Component ends after", "fewer than"),
    ),
    "a size larger than the packed firmware unpacks to": Row(
        lambda s, firmware: signed(s.root(), built := packed_release(s, firmware), _resized(built, len(firmware) + 1)),
        refused("Component ends after", "fewer than"),
    ),
    "a size smaller than the packed firmware": Row(
        lambda s, firmware: signed(s.root(), built := packed_release(s, firmware), _resized(built, len(firmware) - 1)),
        None,
    ),
    "a size beyond 32 bits": Row(with_component(size=1 << 32), refused("32-bit integer", "32-bit integer")),
    "a PEM Ostrel.crt": Row(pem_certificate, refused("Cannot verify manifest signature", "not a certificate in DER")),
    "an entry at 0x900000": Row(
        lambda s, firmware: signed(s.root(), release(firmware, 0x900000)), refused("Cannot boot from", "starts nothing")
    ),
    "an entry at 0": Row(lambda s, firmware: signed(s.root(), release(firmware, 0)), refused("Cannot boot", "nothing")),
    # The credential's window, at the instant when the board's clock starts.
    "a credential that ends 100 ms after the clock starts": Row(credential_window(not_after=CLOCK_START + 100), None),
    "a credential that ends as the clock starts": Row(credential_window(not_after=CLOCK_START), None),
    "a credential that ended 1 ms before the clock starts": Row(
        credential_window(not_after=CLOCK_START - 1), refused("Boot authorization failed", "holds no credential")
    ),
    "a credential that starts 1 s after the clock": Row(
        credential_window(not_before=CLOCK_START + 1000), refused("Boot authorization failed", "holds no credential")
    ),
    "a credential that starts as the clock does": Row(credential_window(not_before=CLOCK_START), None),
    # A delegation's whole line of issuers keeps each issuer's limits.
    "delegate below a path length of 0": Row(
        by_credentials(credential_cases.delegate_below_a_path_length_of_0),
        refused("Boot authorization failed", "holds no credential"),
    ),
    # Names: one spelling of each file, which the flash volume can open.
    "a component named twice": Row(named_twice, refused("names the component 'firmware.bin' twice", "twice")),
    "a firmware 16 folders deep": Row(moved("a/" * 16 + "firmware.bin"), None),
    "a firmware 17 folders deep": Row(moved("a/" * 17 + "firmware.bin"), refused("17 folders deep", "17 folders")),
    "a name of 1015 characters": Row(moved(name_of_length(1015)), None),
    "a name of 1016 characters": Row(moved(name_of_length(1016), None), refused("of 1016 characters", "1016")),
    "a name whose file name has 255 characters": Row(moved("a/" + "x" * 251 + ".bin"), None),
    "a name whose file name has 256 characters": Row(moved("a/" + "x" * 252 + ".bin", None), refused("invalid", "invalid")),
    "a name with every character that a name may have": Row(moved("#$._/a-b c/0Z.bin"), None),
    "a name with an e acute": Row(moved("caf\u00e9.bin", None), refused("invalid component name", "invalid")),
    "a name with a line feed": Row(moved("fw\n.bin", None), refused("invalid component name 'fw", "invalid")),
    "a name with a double slash": Row(moved("a//b.bin", "a/b.bin"), refused("name 'a//b.bin'", "invalid")),
    "a name with a dot folder": Row(moved("a/./b.bin", "a/b.bin"), refused("name 'a/./b.bin'", "invalid")),
    "a name with a backslash": Row(moved("a\\b.bin", None), refused("invalid component name", "invalid")),
    "two flat binaries, the firmware last in the manifest": Row(firmware_last, None),
    # Only what the board loads must be there.
    "a data component that is stored": Row(with_data_component("notes.txt", True), None),
    "a data component that is not stored": Row(with_data_component("notes.txt", False), None),
    # The board's bounds on sizes, at each bound and one byte past it.
    "a manifest of 1 MiB": Row(meta_file_of("mf", LARGEST_META_FILE), None),
    "a manifest of 1 MiB and a byte": Row(meta_file_of("mf", LARGEST_META_FILE + 1), too_large("mf")),
    "a signature of 1 MiB": Row(
        meta_file_of("sig", LARGEST_META_FILE), refused("Manifest fails verification", "is not the signature")
    ),
    "a signature of 1 MiB and a byte": Row(meta_file_of("sig", LARGEST_META_FILE + 1), too_large("sig")),
    "a certificate file of 1 MiB": Row(meta_file_of("crt", LARGEST_META_FILE), refused("", "no certificate in DER form")),
    "a certificate file of 1 MiB and a byte": Row(meta_file_of("crt", LARGEST_META_FILE + 1), too_large("crt")),
    "a bundle file of 1 MiB": Row(meta_file_of("cpol", LARGEST_META_FILE), None),
    "a bundle file of 1 MiB and a byte": Row(meta_file_of("cpol", LARGEST_META_FILE + 1), too_large("cpol")),
    "a bitstream of 20 MiB": Row(with_heap_component(LARGEST_HEAP_COMPONENT), None),
    "a bitstream of 20 MiB and a byte": Row(
        with_heap_component(LARGEST_HEAP_COMPONENT + 1),
        refused("Cannot allocate a buffer for 20971521 bytes", "more than the board loads into its heap"),
    ),
    "a flat binary at 0 of 20 MiB": Row(with_heap_component(LARGEST_HEAP_COMPONENT, "bin"), None),
    "a flat binary at 0 of 20 MiB and a byte": Row(
        with_heap_component(LARGEST_HEAP_COMPONENT + 1, "bin"),
        refused("Cannot allocate a buffer for 20971521 bytes", "more than the board loads into its heap"),
    ),
    "an LZMA dictionary of 16 MiB": Row(with_dictionary(LARGEST_DICTIONARY), None),
    "a bitstream of 20 MiB under an LZMA dictionary of 16 MiB": Row(
        with_heap_component(LARGEST_HEAP_COMPONENT, dictionary=LARGEST_DICTIONARY), None
    ),
    "an LZMA dictionary of 16 MiB and a byte": Row(
        with_dictionary(LARGEST_DICTIONARY + 1),
        refused("LZMA dictionary of 16777217 bytes is too large", "LZMA header that the board refuses"),
    ),
}



def changed(built, name, change):
    built.files[name] = change(built.files[name])
    return built


def flip_a_bit(data):
    return data[:-20] + bytes([data[-20] ^ 1]) + data[-19:]


def genuine(s, firmware, **options):
    return release(firmware, **options).sign(s.root())


def packed(s, firmware):
    return genuine(s, firmware, compress=True, key=encryption_keys(s)["default"])


def with_logic(s, firmware):
    """A release whose bitstream the board hashes as it loads it, after the firmware."""
    return release(firmware).add_bitstream(bytes(range(256)) * 8).sign(s.root())


# How each release is made, why the board refuses it, and whether the modes that are not enforced excuse that.
FLAWS = {
    "unsigned": (lambda s, f: release(f).leave_unsigned(), "Will not boot unsigned image", True),
    "foreign root": (lambda s, f: release(f).sign(Identity.self_signed("foreign")), "invalid certificate chain", True),
    "missing credential": (lambda s, f: release(f).sign_as(s.root().issue("signer")), "authorization failed", True),
    "altered manifest": (lambda s, f: changed(genuine(s, f), f"{STEM}.mf", lambda d: d + b" "), "not match", False),
    "altered component": (lambda s, f: changed(genuine(s, f), "firmware.bin", flip_a_bit), "hash mismatch", False),
    "truncated component": (lambda s, f: changed(genuine(s, f), "firmware.bin", lambda d: d[:-1]), "ends after", False),
    "altered bitstream": (lambda s, f: changed(with_logic(s, f), "logic.tbit", flip_a_bit), "hash mismatch", False),
    "truncated bitstream": (lambda s, f: changed(with_logic(s, f), "logic.tbit", lambda d: d[:-1]), "ends after", False),
    "lengthened component": (
        lambda s, f: changed(packed(s, f), "firmware.bin", lambda d: d + b"x"),
        "hash mismatch",
        False,
    ),
    "wrong key": (lambda s, f: genuine(s, f, key=("default:0", os.urandom(32))), "corrupt header", False),
    "address over the boot loader": (lambda s, f: genuine(s, f, address=0x3D00000), "Cannot load", False),
}

ROWS["compressed and encrypted"] = Row(packed, None)
for _name, (_make, _reason, _) in FLAWS.items():
    ROWS[_name] = Row(_make, refused(_reason, ""))
# The credential cases have their own tests of the board's verdict; the table sees them on the board under soak.
for _name, _case in credential_cases.GRANTED.items():
    ROWS[_name.replace("_", " ")] = Row(by_credentials(_case), None, sampled=False)
# Refused by the board's bound on the work of evaluating a bundle, which the tools charge alike.
for _name, _case in credential_cases.TOO_COSTLY.items():
    ROWS[_name.replace("_", " ")] = Row(by_credentials(_case), refused("too complex", "too complex"))
for _name, _case in credential_cases.REFUSED.items():
    ROWS.setdefault(_name.replace("_", " "), Row(by_credentials(_case), refused("", ""), sampled=False))
# Made with openssl, flatc and by hand, from the documents alone.
for _name, (_make, _verdict) in standard_cases.ROWS.items():
    ROWS[_name] = Row(_make, _verdict and refused(*_verdict))
for _name, (_make, _verdict, _, _) in standard_cases.NETWORK_ROWS.items():
    ROWS[_name] = Row(_make, _verdict and refused(*_verdict))
