"""The host's switch. Each board that connects to its socket hangs on a sub-port of one port."""
import contextlib
import select
import socket
import struct
from dataclasses import dataclass, replace
from pathlib import Path

from tovractl.errors import ToolError
from tovractl.hsbus.frame import Frame

PORT = 0
SUB_PORTS = range(16)
STATIC_FIDS = range(1, 31)
ARRIVAL_TIME = struct.Struct("<I")


@dataclass
class Arrival:
    frame: Frame
    sub_port: int
    time: int


def listen(path: Path) -> socket.socket:
    """Takes over a socket that an earlier host left behind, but nothing else."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as probe:
            if path.is_socket() and probe.connect_ex(str(path)) != 0:
                path.unlink()
        listener.bind(str(path))
    except OSError as error:
        listener.close()
        raise ToolError(f"cannot be the host of the bus {path}: {error.strerror or error}") from None
    listener.listen(len(SUB_PORTS))
    return listener


class Switch:
    def __init__(self, path: Path, faults, on_link_down):
        self.faults = faults
        # The sub-port of each FID that is not static.
        self.routes: dict[int, int] = {}
        self._on_link_down = on_link_down
        self._path = path
        self._listener = listen(path)
        self._links: dict[int, socket.socket] = {}

    def close(self):
        self._path.unlink(missing_ok=True)
        for each in (self._listener, *self._links.values()):
            each.close()

    def send(self, frame: Frame, sub_port: int | None = None):
        """By the tables, unless a sub-port is given. A frame without a route, or without a hop left, is dropped."""
        if sub_port is None and frame.destination in STATIC_FIDS:
            sub_ports = list(self._links)
        else:
            sub_ports = [self.routes.get(frame.destination) if sub_port is None else sub_port]
        for each in sub_ports if frame.hop > 1 else []:
            for copy in self.faults(replace(frame, hop=frame.hop - 1), True):
                self.send_bytes(copy.encode(), each)

    def send_bytes(self, data: bytes, sub_port: int | None):
        """Lost, as on a wire, if the board is gone or does not keep up."""
        if sub_port in self._links:
            with contextlib.suppress(OSError):
                self._links[sub_port].send(data, socket.MSG_DONTWAIT | socket.MSG_NOSIGNAL)

    def wait(self, timeout: float) -> list[socket.socket]:
        return select.select([self._listener, *self._links.values()], [], [], timeout)[0]

    def receive(self, ready: list[socket.socket]) -> list[Arrival]:
        """Serves what `wait` answered."""
        arrivals = []
        for sub_port, link in list(self._links.items()):
            if link in ready:
                arrivals += self._read(sub_port)
        if self._listener in ready:
            self._accept()
        return arrivals

    def _accept(self):
        link, _ = self._listener.accept()
        if free := [each for each in SUB_PORTS if each not in self._links]:
            self._links[free[0]] = link
        else:
            link.close()

    def _read(self, sub_port: int) -> list[Arrival]:
        try:
            message = self._links[sub_port].recv(512)
        except ConnectionError:
            message = b""
        if not message:
            self._links.pop(sub_port).close()
            self.routes = {fid: each for fid, each in self.routes.items() if each != sub_port}
            self._on_link_down(sub_port)
            return []
        try:
            (time,) = ARRIVAL_TIME.unpack_from(message)
            frame = Frame.decode(message[ARRIVAL_TIME.size :])
        except struct.error:
            return []
        return [Arrival(copy, sub_port, time) for copy in self.faults(frame, False)]
