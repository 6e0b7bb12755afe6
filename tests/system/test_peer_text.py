"""A text that a peer chose reaches the board's console escaped and cut, on every road that logs one: no peer can end a
line, write one that looks like the board's own, or steer the terminal that shows the console."""
import base64
import datetime
import hashlib
import json
import socket
import struct

import flatbuffers
import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from support.bus_peer import SENDER, Peer, kermit_packet
from support.fallback_board import FallbackBoard, waiting_board
from support.recovery import served_address
from support.virtual_board import PATIENCE, torn_lines
from tovractl.storage.client import Refused, StorageClient
from tovractl.storage.messages import Function

HELLO = "Hello from the installed firmware"
# The most characters of a peer's text in a line, escapes and the mark of a cut included (docs/logging.md).
PEER_TEXT_LENGTH = 64
BEACON_PORT = 9951
LUDRIN_PORT = 2020
RELEASE_FPI = 2

HOSTILE = {
    "line ends": f"raw\r\n{HELLO}\r\n".encode(),
    "terminal escapes": b"\x1b[2J\x1b]0;owned\x07\x1b[31m",
    "bytes above 0x7f": "é\u00ff".encode() + b"\x80\xfe",
    "over-long": b"\\" + b"A" * 20 + b"\x9b" * 30,
}
# A packet's type is one byte.
HOSTILE_BYTES = {"line ends": b"\r", "terminal escapes": b"\x1b", "bytes above 0x7f": b"\x9b"}
# A storage request's extension is four bytes.
HOSTILE_EXTENSIONS = {"line ends": b"\r\n\r\n", "terminal escapes": b"\x1b[2J", "bytes above 0x7f": b"\x80\xfe\xff\x9b"}


def shown(text: bytes) -> str:
    """The escaping that docs/logging.md describes, written from it alone."""
    escaped, cut = "", 0
    for byte in text:
        escaped += "\\\\" if byte == 0x5C else chr(byte) if 0x20 <= byte < 0x7F else f"\\x{byte:02x}"
        if len(escaped) + 3 <= PEER_TEXT_LENGTH:
            cut = len(escaped)
        elif len(escaped) > PEER_TEXT_LENGTH:
            return escaped[:cut] + "..."
    return escaped


def kermit_error_packet(new_board, bus, lan, text: bytes):
    """A sender of the test's own ends its transfer on the listening stream with an E packet."""
    board, host, run, node = waiting_board(new_board, bus, until=HELLO)
    sender = Peer(host, node)
    sender.bind()
    sender.send(SENDER, kermit_packet("E", 1, text))
    return run, "mKermitRx->run() throws: KermitRx received E packet: " + shown(text)


def kermit_packet_type(new_board, bus, lan, text: bytes):
    """Two packets of that type, one right after the other, so that the board reads both at once and names the type
    of the one that it keeps. Only that line and the packet that is too long name a type at the console's level, and
    a packet too long for the reader never reaches it whole when it comes at once: the stream's queue (4139 bytes, a
    byte more for each frame) holds a packet of 4104 at most, and drops the rest of a longer one."""
    board, host, run, node = waiting_board(new_board, bus, until=HELLO)
    sender = Peer(host, node)
    sender.bind()
    line = "KermitRx::onReadPacket multiple packages in one read: choose latest complete '" + shown(text) + "' packet"
    # The board may read the first before the second has come; the pair is sent again until it has not.
    for _ in range(PATIENCE):
        for _ in range(2):
            sender.send(SENDER, kermit_packet(text.decode("latin-1"), 1, b"x"))
        if run.wait_for_text("multiple packages in one read", 0.5):
            break
    return run, line


def boot_server_beacon(new_board, bus, lan, text: bytes):
    """A boot server announces itself with a text of its own."""
    board = new_board("--security", "enforced", "--production")
    run = lan.plug_in(board)
    run.expect("Starting to listen for bootserver beacon")
    beacon = lan.socket(socket.SOCK_DGRAM)
    beacon.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # The board's stack may not take the first: it is announced again, as a server does, until the board has one.
    for _ in range(10 * PATIENCE):
        beacon.sendto(b"!1" + text, ("169.254.255.255", BEACON_PORT))
        if run.wait_for_text("Boot server notification", 0.1):
            break
    return run, "Boot server notification '" + shown(b"!1" + text)


def ludrin_request(*items) -> bytes:
    """A request as docs/ethernet-update.md and its schema lay it out: a u32 length, then the FlatBuffers buffer of a
    `LudrinRequest` whose items are (kind, the slot of their parameters, the path, the mode)."""
    builder = flatbuffers.Builder(256)
    made = []
    for kind, slot, path, mode in items:
        text = builder.CreateString(path)
        builder.StartObject(2)
        builder.PrependUOffsetTRelativeSlot(0, text, 0)
        builder.PrependUint32Slot(1, mode, 0)
        parameters = builder.EndObject()
        builder.StartObject(7)
        builder.PrependUint32Slot(0, kind, 0)
        builder.PrependUOffsetTRelativeSlot(slot, parameters, 0)
        made.append(builder.EndObject())
    builder.StartVector(4, len(made), 4)
    for item in reversed(made):
        builder.PrependUOffsetTRelative(item)
    listed = builder.EndVector()
    builder.StartObject(2)
    builder.PrependUint32Slot(0, 7, 0)
    builder.PrependUOffsetTRelativeSlot(1, listed, 0)
    builder.Finish(builder.EndObject())
    buffer = builder.Output()
    return struct.pack("<I", len(buffer)) + buffer


def ethernet_request_paths(new_board, bus, lan, text: bytes):
    """A client of the test's own begins an update on the recovery image, asks for files of that name (written, read,
    and as a path operation), and leaves, which ends the update. No line of the board names a request's path: what the
    console shows of the update is its beginning and its end."""
    board = new_board("--security", "enforced")
    run = lan.plug_in(board, image="recovery", until=HELLO)
    address = served_address(lan, run)
    open_, path_operation = 0, 5
    write, read = 0x29, 0
    client = lan.socket()
    client.connect((address, LUDRIN_PORT))
    for item in ((open_, 1, b"/update/files/pkg/firmware.bin", write), (open_, 1, b"/update/files/pkg/" + text, write),
                 (open_, 1, b"/update/files/pkg/" + text + b".bin", write), (open_, 1, b"/" + text, read),
                 (path_operation, 6, text, 0)):
        client.sendall(ludrin_request(item))
        (length,) = struct.unpack("<I", client.recv(4, socket.MSG_WAITALL))
        assert len(client.recv(length, socket.MSG_WAITALL)) == length
    client.close()
    run.expect("An update begins: removing the installed release")
    return run, "Removed the files of an update, since its client left before it ended: flash0 holds no release"


def storage_extension(new_board, bus, lan, text: bytes):
    """A host of the bus opens a file of the release with that extension. The storage handler takes only printable
    ASCII in an extension, and refuses any other before a line names it."""
    fallback = FallbackBoard(bus, new_board("--security", "enforced"), f"--until={HELLO}")
    client = StorageClient(fallback.route)
    client.prepare()
    with pytest.raises(Refused):
        client.request(Function.OPEN_WRITE, struct.pack("<HxB4sII", RELEASE_FPI, 1, text, 0xFFFFFFFF, 16))
    return fallback.run, "The extension cannot be part of a file name"


def component(**members) -> dict:
    return {"name": "firmware.bin", "type": "bin", "address": 1048576, "size": 4, "compression": "none",
            "encryption": "none", "phash": "SHA256-x", "ehash": "SHA256-x", **members}


def manifest(*components, extra: str = "") -> bytes:
    """A manifest as docs/release-format.md lays it out; `extra` are members of the document, written as they stand."""
    return ('{"version": "1.0", ' + extra + '"components": ' + json.dumps(list(components)) + "}").encode()


def member_twice(name: str) -> bytes:
    return manifest(component(), extra=f"{json.dumps(name)}: 1, {json.dumps(name)}: 2, ")


# What a manifest that holds the text says, and the line that names it. A text in the JSON is Unicode (see `unicode`).
MANIFEST_FIELDS = {
    "component name": (lambda name: manifest(component(name=name)), "invalid component name '{}'"),
    "component type": (lambda name: manifest(component(type=name)), "Unknown component type '{}'"),
    "encryption": (lambda name: manifest(component(encryption=name)), "unsupported encryption algorithm '{}'"),
    "a member twice": (member_twice, "manifest has the member '{}' twice"),
}


def manifest_on_the_bus(field: str):
    def make(new_board, bus, lan, text: bytes):
        """A host of the bus writes a release's manifest, which the storage handler reads when it is closed. The run
        does not wait for the text: the library's lines show the escaped text, whose printable part `--until` finds
        wherever it stands."""
        fallback = FallbackBoard(bus, new_board("--security", "enforced"))
        client = StorageClient(fallback.route)
        client.prepare()
        client.erase(RELEASE_FPI)
        if field == "the document":
            document, line = text, "not a valid manifest: " + shown(text)
        else:
            write, line = MANIFEST_FIELDS[field]
            document, line = write(unicode(text)), line.format(shown(unicode(text).encode()))
        with pytest.raises(Refused):
            client.write(RELEASE_FPI, 1, "mf", document)
        return fallback.run, line

    make.__doc__ = f"A manifest whose {field} is the text, written to the board on the bus."
    return make


def hash_text(data: bytes) -> str:
    return "SHA256-" + base64.b64encode(hashlib.sha256(data).digest()).decode()


def unicode(text: bytes) -> str:
    """The text as a JSON string or a certificate's name holds it: the bytes that are no UTF-8 come in as U+FFFD."""
    return text.decode("utf-8", "replace")


def release_on_flash(board, document: bytes, stored: bytes, *vouchers: tuple[str, bytes]):
    """A release as any road leaves it on flash0: its manifest, the manifest's other files, one component."""
    board.put("/flash0/META/Ostrel.mf", document)
    for extension, content in vouchers:
        board.put(f"/flash0/META/Ostrel.{extension}", content)
    board.put("/flash0/firmware.bin", stored)


def component_hash_at_boot(new_board, bus, lan, text: bytes):
    """An unsigned release, which a board in the software mode starts, whose component's stored hash is qualified by
    another digest: the first dash stands where "SHA256-" has its own."""
    board = new_board("--security", "software")
    qualified = "SHA999-" + unicode(text)
    release_on_flash(board, manifest(component(ehash=qualified)), bytes(4))
    return board.start(), "Unsupported qualified hash '" + shown(qualified.encode()) + "'"


def encryption_key_at_boot(new_board, bus, lan, text: bytes):
    """An unsigned release whose encrypted component is under a key that the manifest names."""
    board = new_board("--security", "software")
    stored = bytes(16)
    key = unicode(text)
    document = manifest(component(encryption="aes-cbc", size=16, ehash=hash_text(stored)),
                        extra=f'"enckey": {json.dumps(key)}, ')
    release_on_flash(board, document, stored)
    return board.start(), "enckey '" + shown(key.encode()) + "' is not present"


def signer_at_boot(new_board, bus, lan, text: bytes):
    """A release signed by a certificate of its own making, whose subject's common name is the text: its signature
    verifies, its chain leads to no root of the board."""
    board = new_board("--security", "enforced")
    name = unicode(text)
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    certificate = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject).public_key(key.public_key())
                   .serial_number(1).not_valid_before(datetime.datetime(2020, 1, 1))
                   .not_valid_after(datetime.datetime(2040, 1, 1))
                   .add_extension(x509.KeyUsage(True, *[False] * 8), critical=True).sign(key, hashes.SHA256()))
    stored = bytes(4)
    document = manifest(component(phash=hash_text(stored), ehash=hash_text(stored)))
    signature = key.sign(document, ec.ECDSA(hashes.SHA256()))
    release_on_flash(board, document, stored, ("sig", signature),
                     ("crt", certificate.public_bytes(serialization.Encoding.DER)), ("cpol", b""))
    return board.start(), shown(name.encode()) + ": invalid certificate chain"


SITES = {
    "Kermit E packet on the bus": (kermit_error_packet, HOSTILE),
    "Kermit packet type on the bus": (kermit_packet_type, HOSTILE_BYTES),
    "boot server beacon": (boot_server_beacon, HOSTILE),
    "Ethernet request paths": (ethernet_request_paths, HOSTILE),
    "storage extension on the bus": (storage_extension, HOSTILE_EXTENSIONS),
    **{f"manifest's {field} on the bus": (manifest_on_the_bus(field), HOSTILE)
       for field in (*MANIFEST_FIELDS, "the document")},
    "manifest's component hash at boot": (component_hash_at_boot, HOSTILE),
    "manifest's encryption key at boot": (encryption_key_at_boot, HOSTILE),
    "signer's name at boot": (signer_at_boot, HOSTILE),
}
# `board run --until` looks for its text anywhere in the console, so it finds the phrase within the escaped text, in the
# middle of the board's line, and would end with 0 on a board that holds no release. No line names a request's path.
FOUND_WITHIN = pytest.mark.xfail(strict=True, reason="--until finds its text within a peer's escaped text")
ROWS = [pytest.param(site, hostile, marks=[FOUND_WITHIN] if HELLO.encode() in texts[hostile] and
                     site != "Ethernet request paths" else [])
        for site, (_, texts) in SITES.items() for hostile in texts]


@pytest.mark.parametrize("site, hostile", ROWS)
def test_a_peers_text_reaches_the_console_escaped_and_cut(new_board, bus, lan, site, hostile):
    make, texts = SITES[site]
    run, line = make(new_board, bus, lan, texts[hostile])
    run.expect(line)
    run.stop()
    assert not torn_lines(run.console)
    for line in run.console.splitlines():
        assert not line.startswith(HELLO) and "\x1b" not in line and max(map(ord, line), default=0) < 0x80, line
    # Stopped, where the run waits for the text; and no run that waits for it would end at the peer's.
    assert run.status != 0 and HELLO not in run.console
