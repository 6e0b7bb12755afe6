"""The two ends of a transfer. Each takes a packet (None for a damaged one) and gives the packet to send, if any."""
from collections import deque

from tovractl.kermit.packet import PARAMETERS, Packet, content_of, data_fields
from tovractl.middleware.wire import ProtocolError

FILE_NAME = b"streamfile"
SEQUENCE_NUMBERS = 64
OUT_OF_SYNC = b"1 kermit Tx and Rx out of sync"


class Sender:
    """Sends one PDU.

    A repeated acknowledgement is ignored: otherwise one duplicate on the bus would double the traffic from then on.
    """

    def __init__(self, pdu: bytes):
        contents = [("S", PARAMETERS), ("F", FILE_NAME), *(("D", field) for field in data_fields(pdu)), ("Z", b""), ("B", b"")]
        self._packets = [Packet(kind, i % SEQUENCE_NUMBERS, data) for i, (kind, data) in enumerate(contents)]
        self._acknowledged = 0

    @property
    def current(self) -> Packet | None:
        """None when all has been acknowledged."""
        return self._packets[self._acknowledged] if self._acknowledged < len(self._packets) else None

    def on_packet(self, packet: Packet | None) -> Packet | None:
        if packet is None or packet.kind == "N":
            return self.current
        if packet.kind == "E":
            if not packet.data.startswith(OUT_OF_SYNC[:1]):
                raise ProtocolError(f"the board ended a transfer: {packet.data.decode(errors='replace')}")
            self._acknowledged = 0
        elif packet.kind == "Y" and packet.sequence == self.current.sequence:
            self._acknowledged += 1
        else:
            return None
        return self.current


class Receiver:
    """Collects the board's PDUs."""

    def __init__(self):
        self.pdus = deque()
        self._content = None  # None between transfers
        self._last_ack = None

    def on_packet(self, packet: Packet | None) -> Packet | None:
        expected = 0 if self._content is None else (self._last_ack.sequence + 1) % SEQUENCE_NUMBERS
        if packet is None:
            return Packet("N", expected)
        if packet.kind in "YN":
            return None
        if packet.kind == "E":
            self._content = self._last_ack = None
            return None
        if packet.kind == "S":
            self._content = b""
            return self._acknowledge(packet, PARAMETERS)
        if self._last_ack is not None and packet.sequence == self._last_ack.sequence:
            return self._last_ack
        if self._content is None or packet.sequence != expected:
            self._content = self._last_ack = None
            return Packet("E", 0, OUT_OF_SYNC)
        if packet.kind == "D":
            self._content += content_of(packet.data)
        elif packet.kind == "B":
            self.pdus.append(self._content)
            self._content = None
        return self._acknowledge(packet)

    def _acknowledge(self, packet: Packet, data: bytes = b"") -> Packet:
        self._last_ack = Packet("Y", packet.sequence, data)
        return self._last_ack
