"""Packets, the coding of their data, and their reassembly from frames."""
import binascii
import re
from dataclasses import dataclass

MARK = b"\x01"
END = b"\r"
CHECK_SIZE = 3
LONGEST_SHORT_BODY = 92
LONGEST_FIELD = 4090
LENGTH_BASE = 95
# Long packets of 4096 bytes, a CRC on every packet, "#" before control characters and "~" before a repeat count.
PARAMETERS = b"~H @-#Y5~&?K+"

_MIRRORED = bytes(int(f"{byte:08b}"[::-1], 2) for byte in range(256))
_RUN = re.compile(rb"(.)\1{2,93}|.", re.DOTALL)
_UNIT = re.compile(rb"(?:~(.))?(#.|.)", re.DOTALL)


def _characters(*numbers: int) -> bytes:
    return bytes(number + 32 for number in numbers)


def _block_check(data: bytes) -> bytes:
    # The reflected CRC, from the library's unreflected one.
    crc = int.from_bytes(binascii.crc_hqx(data.translate(_MIRRORED), 0).to_bytes(2, "big").translate(_MIRRORED), "little")
    return _characters(crc >> 12, crc >> 6 & 63, crc & 63)


@dataclass(frozen=True)
class Packet:
    kind: str
    sequence: int
    data: bytes = b""

    def encode(self) -> bytes:
        size = len(self.data) + CHECK_SIZE
        is_long = size > LONGEST_SHORT_BODY
        header = _characters(0 if is_long else size + 2, self.sequence) + self.kind.encode("latin-1")
        if is_long:
            header += _characters(*divmod(size, LENGTH_BASE))
            header += _characters(sum(header) + (sum(header) >> 6 & 3) & 63)
        return MARK + header + self.data + _block_check(header + self.data) + END

    @classmethod
    def decode(cls, wire: bytes) -> "Packet | None":
        """None if it is damaged."""
        header_size = 7 if wire[1:2] == b" " else 4
        data = wire[header_size : -CHECK_SIZE - len(END)]
        if len(wire) <= header_size or not 0 <= wire[2] - 32 < 64 or len(data) > LONGEST_FIELD:
            return None
        packet = cls(chr(wire[3]), wire[2] - 32, data)
        return packet if packet.encode() == wire else None


def _quote(byte: int) -> bytes:
    if not 32 <= byte & 127 < 127:
        return bytes([ord("#"), byte ^ 64])
    return bytes([ord("#"), byte] if byte & 127 in b"#~" else [byte])


_QUOTED = [_quote(byte) for byte in range(256)]
_UNQUOTED = {quoted: bytes([byte]) for byte, quoted in enumerate(_QUOTED)}


def data_fields(content: bytes) -> list[bytes]:
    fields = [bytearray()]
    for match in _RUN.finditer(content):
        run = match[0]
        unit = _QUOTED[run[0]] if len(run) == 1 else b"~" + _characters(len(run)) + _QUOTED[run[0]]
        if len(fields[-1]) + len(unit) > LONGEST_FIELD:
            fields.append(bytearray())
        fields[-1] += unit
    return [bytes(field) for field in fields if field]


def content_of(field: bytes) -> bytes:
    return b"".join(_UNQUOTED.get(byte, byte[-1:]) * (count[0] - 32 if count else 1) for count, byte in _UNIT.findall(field))


class Assembler:
    """A packet starts at the start of a frame and ends at the end of one."""

    def __init__(self):
        self._bytes = b""

    def add(self, chunk: bytes) -> bytes | None:
        """The bytes of a packet, sound or not, when this was its last chunk."""
        self._bytes = chunk if chunk.startswith(MARK) else (self._bytes + chunk)[-2 * LONGEST_FIELD :]
        if not chunk.endswith(END):
            return None
        wire, self._bytes = self._bytes, b""
        return wire if wire.startswith(MARK) else None
