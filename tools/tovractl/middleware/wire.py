"""Type ids, message bodies and route frames."""
import dataclasses
import struct
from typing import ClassVar

from tovractl.errors import ToolError

MAX_FRAME_SIZE = 4096
EVENT = 0  # the message id of a frame without a message
VERSION = b"\0"


class ProtocolError(ToolError):
    """The other node sent something that cannot be read, or did not answer."""


def type_id(text: str) -> int:
    """The 32-bit MurmurHash2 of a type text."""

    def mix(value):
        return value * 0x5BD1E995 & 0xFFFFFFFF

    data = text.encode()
    whole = len(data) - len(data) % 4
    state = 0xC70F6907 ^ len(data)
    for (block,) in struct.iter_unpack("<I", data[:whole]):
        block = mix(block)
        state = mix(state) ^ mix(block ^ block >> 24)
    if data[whole:]:
        state = mix(state ^ int.from_bytes(data[whole:], "little"))
    state = mix(state ^ state >> 13)
    return state ^ state >> 15


class Reader:
    """Takes little-endian values from the front of some bytes, by the format codes of `struct`."""

    def __init__(self, data: bytes):
        self._data = data

    def take(self, size: int) -> bytes:
        if size > len(self._data):
            raise ProtocolError("the board sent a message that is too short")
        taken, self._data = self._data[:size], self._data[size:]
        return taken

    def unpack(self, layout: str) -> tuple:
        return struct.unpack("<" + layout, self.take(struct.calcsize("<" + layout)))

    def counted(self, layout: str) -> list[tuple]:
        (count,) = self.unpack("I")
        return [self.unpack(layout) for _ in range(count)]

    def rest(self) -> bytes:
        return self.take(len(self._data))


def pack_counted(layout: str, items) -> bytes:
    packed = [struct.pack("<" + layout, *item) for item in items]
    return struct.pack("<I", len(packed)) + b"".join(packed)


@dataclasses.dataclass
class Message:
    """A subclass is a dataclass with a TYPE_NAME. It gives the LAYOUT of its fields, or its own `pack` and `unpack`."""

    TYPE_NAME: ClassVar[str]
    LAYOUT: ClassVar[str] = ""

    def pack(self) -> bytes:
        return struct.pack("<" + self.LAYOUT, *dataclasses.astuple(self))

    @classmethod
    def unpack(cls, body: Reader):
        return cls(*body.unpack(cls.LAYOUT))


@dataclasses.dataclass
class Frame:
    channel: int
    message_id: int = EVENT
    payload: bytes = b""  # the version byte and the body

    @classmethod
    def of(cls, channel: int, message: Message):
        return cls(channel, type_id(message.TYPE_NAME), VERSION + message.pack())

    @classmethod
    def decode(cls, pdu: bytes):
        reader = Reader(pdu)
        return cls(*reader.unpack("II"), reader.rest())

    def encode(self) -> bytes:
        pdu = struct.pack("<II", self.channel, self.message_id) + self.payload
        if len(pdu) > MAX_FRAME_SIZE:
            raise ProtocolError(f"a frame of {len(pdu)} bytes is too large for the board")
        return pdu

    def message(self, *kinds: type[Message]) -> Message | None:
        """The message, if it is of one of these kinds."""
        for kind in kinds:
            if self.message_id == type_id(kind.TYPE_NAME):
                reader = Reader(self.payload)
                reader.take(len(VERSION))
                return kind.unpack(reader)
        return None
