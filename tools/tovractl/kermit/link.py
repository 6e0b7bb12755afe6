"""Whole PDUs to and from one board. It has no thread: the board is answered while a call waits."""
import time
from typing import Protocol

from tovractl.kermit.packet import Assembler, Packet
from tovractl.kermit.transfer import Receiver, Sender
from tovractl.middleware.wire import ProtocolError

# The protocol ids on the bus: a sender's packets travel with the first, a receiver's answers with the second.
FROM_SENDER = 9
FROM_RECEIVER = 10
CHUNK_SIZE = 120
RETRY_SECONDS = 0.5
# A board whose stream is still bound to a host that went away drops every packet of another until it has heard nothing
# from the first for 20 s, counted in ticks of 5 s, so for up to 25 s of its own time; a virtual board's clock runs
# behind the wall's on a loaded machine. A tool that gave up sooner would give up on a board that is about to answer.
PATIENCE_SECONDS = 60


class FrameLink(Protocol):
    """Carries the payloads of bus frames between two function ids, and may lose, repeat or damage them."""

    def send(self, protocol: int, payload: bytes) -> None: ...

    def receive(self, timeout: float) -> tuple[int, bytes] | None:
        """The protocol id and the payload; None when nothing has come within that many seconds."""


class KermitLink:
    def __init__(self, frames: FrameLink, patience: float = PATIENCE_SECONDS):
        """It gives up when a packet has not been acknowledged for `patience` seconds."""
        self._frames = frames
        self._patience = patience
        self._assemblers = {FROM_SENDER: Assembler(), FROM_RECEIVER: Assembler()}
        self._sender = None
        self._receiver = Receiver()

    def send(self, pdu: bytes):
        """Returns when the board has the PDU."""
        self._sender = Sender(pdu)
        try:
            self._transmit(FROM_SENDER, self._sender.current)
            while self._sender.current is not None:
                self._await_acknowledgement(self._sender.current)
        finally:
            self._sender = None

    def receive(self, timeout: float) -> bytes | None:
        self._serve_until(lambda: self._receiver.pdus, timeout)
        return self._receiver.pdus.popleft() if self._receiver.pdus else None

    def _await_acknowledgement(self, packet: Packet):
        deadline = time.monotonic() + self._patience
        while not self._serve_until(lambda: self._sender.current is not packet, RETRY_SECONDS):
            if time.monotonic() > deadline:
                raise ProtocolError("the board has stopped answering")
            self._transmit(FROM_SENDER, packet)

    def _serve_until(self, condition, timeout: float) -> bool:
        deadline = time.monotonic() + timeout
        while not condition():
            remaining = deadline - time.monotonic()
            if remaining <= 0 or (frame := self._frames.receive(remaining)) is None:
                return False
            self._on_frame(*frame)
        return True

    def _on_frame(self, protocol: int, payload: bytes):
        if protocol not in self._assemblers or (wire := self._assemblers[protocol].add(payload)) is None:
            return
        if protocol == FROM_SENDER:
            self._transmit(FROM_RECEIVER, self._receiver.on_packet(Packet.decode(wire)))
        elif self._sender is not None:
            self._transmit(FROM_SENDER, self._sender.on_packet(Packet.decode(wire)))

    def _transmit(self, protocol: int, packet: Packet | None):
        wire = b"" if packet is None else packet.encode()
        for start in range(0, len(wire), CHUNK_SIZE):
            self._frames.send(protocol, wire[start : start + CHUNK_SIZE])
