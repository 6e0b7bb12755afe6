"""A frame on the HS bus."""
import struct
from dataclasses import dataclass

HEADER = struct.Struct("<II")
MAX_PAYLOAD = 120
HOP_ANYWHERE, HOP_NEIGHBOURS = 0x7F, 2


@dataclass(frozen=True)
class Frame:
    destination: int
    source: int
    protocol: int
    payload: bytes
    connect: bool = False
    hop: int = HOP_ANYWHERE
    priority: int = 0

    def encode(self) -> bytes:
        if len(self.payload) > MAX_PAYLOAD:
            raise ValueError(f"a payload of {len(self.payload)} bytes does not fit a frame")
        first = self.priority | self.hop << 8 | self.destination << 16
        second = len(self.payload) | self.protocol << 8 | self.connect << 18 | self.source << 19
        return HEADER.pack(first, second) + self.payload

    @classmethod
    def decode(cls, data: bytes) -> "Frame":
        """Raises struct.error if the data end too early."""
        first, second = HEADER.unpack_from(data)
        (payload,) = struct.unpack_from(f"{second & 0x7F}s", data, HEADER.size)
        return cls(
            destination=first >> 16 & 0x3FF,
            source=second >> 19 & 0x3FF,
            protocol=second >> 8 & 0xFF,
            payload=payload,
            connect=bool(second >> 18 & 1),
            hop=first >> 8 & 0x7F,
            priority=first & 7,
        )
