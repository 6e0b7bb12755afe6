"""Test equipment that puts a peer on the bus of the real `tovractl install --bus`, which is itself the host of the
bus, and so the only end that a board's link can reach. Written from docs/hs-bus.md and docs/hs-bus-hardware.md alone.

The relay sits on the board's link: the board connects to the relay, and the relay to the host. It carries every
message either way as it came, in order, and answers for neither side. Beside the host's frames it lets the peer's
onto the board's link, and it shows the peer a copy of each frame that the board sends to one of the peer's FIDs. The
peer's FIDs are the highest that the host announces, and so to the board FIDs of the same host; the host of one board
uses its lowest.

    relay = Relay(host_path, relay_path)       # waits for the host to listen
    board.start("--bus", relay_path)
    node = relay.wait_for_board(timeout)
    Peer(relay, node).bind()
"""
import queue
import select
import socket
import struct
import threading
import time
from dataclasses import dataclass
from pathlib import Path

from support.bus_peer import Heard, read_frame

ROUTE_LEARNING, ANNOUNCEMENT, ROUTES_FID = 2, 0x12, 10
ARRIVAL_TIME = struct.Struct("<I")
LONGEST_MESSAGE = 512
# How often the relay looks whether it is to stop, and whether the peer has let the host's frames go on.
PUMP_TICK = 0.05


def announced_fids(frame: Heard) -> list[int] | None:
    """The FIDs of a route-learning announcement, in its order, or None for another frame."""
    payload = frame.payload
    if frame.protocol != ROUTE_LEARNING or len(payload) < 16 or payload[0] != ANNOUNCEMENT:
        return None
    entries = struct.unpack_from(f"<{min(payload[15], (len(payload) - 16) // 2)}H", payload, 16)
    return [(entry & 0x7FF) + index for entry in entries for index in range((entry >> 11) + 1)]


@dataclass
class Node:
    """The board as the relay saw it announce itself; `sub_port` is there for `Peer`, which the relay ignores."""

    fids: list[int]
    sub_port: int | None = None


class Endpoint:
    """A FID of the peer."""

    def __init__(self, fid: int):
        self.fid = fid
        self._frames = queue.SimpleQueue()

    def receive(self, timeout: float | None) -> Heard | None:
        try:
            return self._frames.get(timeout=timeout)
        except queue.Empty:
            return None

    def deliver(self, frame: Heard):
        self._frames.put(frame)


class Relay:
    def __init__(self, host_path: Path, path: Path, peer_first: bool = True, patience: float = 60):
        """Connects to the host at `host_path`, waiting up to `patience` seconds for it to listen, and then listens
        for the board at `path`. With `peer_first`, the peer's first frame goes to the board before anything more of
        the host's, once the board can answer the host's FIDs: a peer that is quicker than the host."""
        self.path = path
        self._host = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        deadline = time.monotonic() + patience
        while self._host.connect_ex(str(host_path)) != 0:
            if time.monotonic() > deadline:
                raise AssertionError(f"no host listened at {host_path} within {patience} s")
            time.sleep(PUMP_TICK)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self._listener.bind(str(path))
        self._listener.listen(1)
        self._board: socket.socket | None = None
        self._changed = threading.Condition()
        self._endpoints: dict[int, Endpoint] = {}
        self._host_fids: list[int] = []
        self._node: Node | None = None
        # While set, the host's frames wait for the peer's first.
        self._holding = False
        self._peer_first = peer_first
        self._closing = threading.Event()
        self.carried = {"to the board": 0, "to the host": 0, "of the peer": 0}
        self._thread = threading.Thread(target=self._pump, daemon=True)
        self._thread.start()

    def close(self):
        self._closing.set()
        self._thread.join()
        for each in (self._host, self._listener, self._board):
            if each:
                each.close()
        self.path.unlink(missing_ok=True)

    def wait_until(self, condition, timeout: float | None) -> bool:
        with self._changed:
            return bool(self._changed.wait_for(condition, timeout))

    def wait_for_board(self, timeout: float) -> Node:
        """Once the board has taken its FIDs and been told the host's."""
        assert self.wait_until(lambda: self._node and self._host_fids, timeout), "no board joined the bus"
        return self._node

    def open_endpoint(self) -> Endpoint:
        with self._changed:
            fid = next(fid for fid in reversed(self._host_fids) if fid not in self._endpoints)
            self._endpoints[fid] = Endpoint(fid)
            return self._endpoints[fid]

    def send_bytes(self, data: bytes, _sub_port=None):
        """Onto the board's link, as they are."""
        with self._changed:
            if self._board is None:
                return
            try:
                self._board.send(data, socket.MSG_NOSIGNAL)
                self.carried["of the peer"] += 1
            except OSError:
                pass
            self._holding = False

    def _pump(self):
        while not self._closing.is_set():
            ends = [self._listener] if self._board is None else [self._board] + ([] if self._holding else [self._host])
            for ready in select.select(ends, [], [], PUMP_TICK)[0]:
                if ready is self._listener:
                    self._board, _ = self._listener.accept()
                elif not self._carry(ready):
                    return

    def _carry(self, source: socket.socket) -> bool:
        """One message; False once either side has gone, which ends the relay as a broken link would."""
        to_board = source is self._host
        try:
            message = source.recv(LONGEST_MESSAGE)
            if message:
                (self._board if to_board else self._host).send(message, socket.MSG_NOSIGNAL)
        except OSError:
            message = b""
        if not message:
            with self._changed:
                self._board.close()
                self._board = None
                self._changed.notify_all()
            return False
        with self._changed:
            self.carried["to the board" if to_board else "to the host"] += 1
            frame = read_frame(message if to_board else message[ARRIVAL_TIME.size :])
            if frame is not None:
                self._follow(frame, to_board)
            self._changed.notify_all()
        return True

    def _follow(self, frame: Heard, to_board: bool):
        fids = announced_fids(frame) if frame.destination == ROUTES_FID else None
        if not to_board:
            if fids:
                self._node = Node(fids)
            if endpoint := self._endpoints.get(frame.destination):
                endpoint.deliver(frame)
        elif fids and self._node and not self._host_fids:
            # The board announced the FIDs that it was given before the host's reached it.
            self._host_fids = fids
            self._holding = self._peer_first

