"""The server's side of a network boot (docs/network-boot.md)."""

import contextlib
import socket
import ssl
import struct
import tempfile
from pathlib import Path

from tovractl import schemas
from tovractl.network.stream import receive_exactly
from tovractl.security import manifest as manifests
from tovractl.security.release import STEM

DEFAULT_PORT = 30002
GREETING = b"BOOTING"
LOADED_TYPES = ("bin", "bit")
PATIENCE_SECONDS = 120

_MAX_REPLY = 65536
_CHUNK = 65536


class Refused(Exception):
    """The board has answered with an error."""


def tls_context(identity):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    # The library reads a key only from a file; this one has no name.
    with tempfile.TemporaryFile() as pem:
        pem.write(identity.pem + identity.key_pem)
        pem.flush()
        context.load_cert_chain(f"/proc/self/fd/{pem.fileno()}")
    return context


def release_files(folder):
    """Names and contents in the order of sending: the manifest, what vouches for it, binaries, bitstreams."""
    folder = Path(folder)
    manifest = folder / f"{STEM}.mf"
    # The board's own reading of the manifest chooses what is sent, so that no second reading may name other files.
    try:
        components = manifests.read(manifest.read_bytes()).components
    except manifests.Invalid as invalid:
        raise ValueError(f"{manifest} is refused: {invalid}") from None
    loaded = [component.name for kind in LOADED_TYPES for component in components if component.type == kind]
    described = [STEM + suffix for suffix in (".mf", ".sig", ".crt", ".cpol") if (folder / (STEM + suffix)).exists()]
    return {name: (folder / name).read_bytes() for name in described + loaded}


def _messages():
    return schemas.load("libzelt/comm/boot_messages.fbs")


def command(kind, **fields):
    """The frame of one command; `kind` is the name of its table."""
    tables = _messages()
    body = schemas.table(getattr(tables, f"{kind}T"), **fields)
    message = schemas.pack(schemas.table(tables.boot_messageT, bodyType=getattr(tables.boot_body, kind), body=body))
    return struct.pack(">I", len(message)) + message


class Session:
    """One board's connection, from the handshake on. A connection that fails raises OSError."""

    def __init__(self, connection, context):
        connection.settimeout(PATIENCE_SECONDS)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.tls = context.wrap_socket(connection, server_side=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.tls.close()

    def boot(self, files, progress=lambda count: None):
        self.expect_greeting()
        for name, data in files.items():
            self.send_file(name, data, progress)
        self.quit()

    def expect_greeting(self):
        if self._receive_frame() != GREETING:
            raise ConnectionError("the peer is not a board that wants to boot")

    def send_file(self, name, data, progress=lambda count: None):
        # A board that refuses the file hangs up in the middle of it, and its reply tells more than our error.
        with contextlib.suppress(ConnectionError, ssl.SSLError):
            self.tls.sendall(command("boot_file", name=f"/{name}", size=len(data)))
            for start in range(0, len(data), _CHUNK):
                chunk = data[start : start + _CHUNK]
                self.tls.sendall(chunk)
                progress(len(chunk))
        return self.expect_success()

    def quit(self):
        self.tls.sendall(command("boot_quit", respond=True))
        return self.expect_success()

    def expect_success(self):
        """The text of the next reply."""
        frame = self._receive_frame()
        try:
            reply = _messages().boot_reply.GetRootAs(frame)
            status, text = reply.Status(), (reply.Text() or b"").decode(errors="replace")
        except (struct.error, TypeError) as error:
            raise ConnectionError("the board's reply is malformed") from error
        if status != 0:
            raise Refused(text)
        return text

    def _receive_frame(self):
        (length,) = struct.unpack(">I", receive_exactly(self.tls, 4))
        if length > _MAX_REPLY:
            raise ConnectionError(f"the board announces a frame of {length} bytes")
        return receive_exactly(self.tls, length)
