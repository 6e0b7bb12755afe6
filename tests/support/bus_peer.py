"""A peer of the HS bus written from docs/hs-bus.md and docs/kermit.md alone: raw frames and Kermit packets made by
hand, sent through the host's switch as bytes, so that nothing of the tool's own framing stands between them and the
board."""
import struct
from dataclasses import dataclass

# Kermit's two numbers on the bus: the packets of a sender, and the acknowledgements of a receiver.
SENDER, RECEIVER = 9, 10
# What a sender asks for in its Send-Init: CRC-16 checks throughout, and the board's usual limits.
SEND_INIT = b"~H @-#Y5~&?K+"
HOP_ANYWHERE = 0x7F


def frame(destination: int, source: int, protocol: int, payload: bytes, connect: bool = False,
          length: int | None = None) -> bytes:
    """The two header words and the payload; `length` may claim another length than the payload's."""
    first = HOP_ANYWHERE << 8 | destination << 16
    second = (len(payload) if length is None else length) | protocol << 8 | connect << 18 | source << 19
    return struct.pack("<II", first, second) + payload


@dataclass(frozen=True)
class Heard:
    """A frame as a peer reads it."""

    destination: int
    source: int
    protocol: int
    payload: bytes


def read_frame(data: bytes) -> Heard | None:
    """The frame of those bytes, or None for bytes too short to be one."""
    if len(data) < 8:
        return None
    first, second = struct.unpack_from("<II", data)
    return Heard(first >> 16 & 0x3FF, second >> 19 & 0x3FF, second >> 8 & 0xFF, data[8 : 8 + (second & 0x7F)])


def kermit_packet(kind: str, number: int, data: bytes = b"") -> bytes:
    """A normal packet, with the CRC-16/KERMIT of LEN through the data. `kind` is one character of any byte's value."""
    body = bytes([len(data) + 5 + 32, number + 32]) + kind.encode("latin-1") + data
    crc = 0
    for byte in body:
        crc ^= byte
        for _ in range(8):
            crc = crc >> 1 ^ 0x8408 if crc & 1 else crc >> 1
    return b"\x01" + body + bytes([(crc >> 12 & 0x0F) + 32, (crc >> 6 & 0x3F) + 32, (crc & 0x3F) + 32]) + b"\r"


class Peer:
    """One FID of the host, which sends what it is given to one FID of the board."""

    def __init__(self, host, node, source: int | None = None):
        self._host = host
        self._node = node
        self._endpoint = host.open_endpoint() if source is None else None
        self.fid = self._endpoint.fid if self._endpoint else source

    def send(self, protocol: int, payload: bytes, connect: bool = False, length: int | None = None):
        data = frame(self._node.fids[0], self.fid, protocol, payload, connect, length)
        self._host.send_bytes(data, self._node.sub_port)

    def answer(self, packet: bytes, connect: bool = True, timeout: float = 5) -> bytes:
        """Sends a sender's packet, and gives the payload of the board's acknowledgement."""
        self.send(SENDER, packet, connect)
        while received := self._endpoint.receive(timeout):
            if received.protocol == RECEIVER:
                return received.payload
        raise AssertionError(f"FID {self.fid} had no answer")

    def bind(self):
        """Takes the board's listening stream with a Send-Init, which the board acknowledges."""
        assert self.answer(kermit_packet("S", 0, SEND_INIT))[3:4] == b"Y"


