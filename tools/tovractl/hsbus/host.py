"""The host of an HS bus: it manages the network in the background, and lends its FIDs to whoever talks to a board.

    with Host(path) as host:
        (node,) = host.wait_for_nodes(1, timeout=10)
        endpoint = host.open_endpoint()
        endpoint.send(node.fids[0], protocol, b"hello")
        answer = endpoint.receive(timeout=1)

Any thread may use it.
"""
import collections
import queue
import threading
import time
from pathlib import Path

from tovractl.errors import ToolError
from tovractl.hsbus.faults import faultless
from tovractl.hsbus.frame import Frame
from tovractl.hsbus.master import HOST_FIDS, Master, Node
from tovractl.hsbus.switch import Switch

TICK = 0.1


class Endpoint:
    """One FID of the host."""

    def __init__(self, host: "Host", fid: int):
        self.fid = fid
        self._host = host
        self._frames = queue.SimpleQueue()

    def send(self, destination: int, protocol: int, payload: bytes, connect=True):
        self._host.send(Frame(destination, self.fid, protocol, payload, connect))

    def receive(self, timeout: float | None) -> Frame | None:
        try:
            return self._frames.get(timeout=timeout if timeout is None else max(timeout, 0))
        except queue.Empty:
            return None

    def deliver(self, frame: Frame):
        self._frames.put(frame)

    def close(self):
        self._host.release(self)


class Host:
    def __init__(self, path: Path | str, faults=faultless):
        self._changed = threading.Condition()
        self._switch = Switch(Path(path), faults, lambda sub_port: self._master.link_down(sub_port))
        self._master = Master(self._switch)
        self._endpoints: dict[int, Endpoint] = {}
        self._free_fids = collections.deque(HOST_FIDS)
        self._closing = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if not self._closing.is_set():
            self._closing.set()
            self._thread.join()
            self._switch.close()

    @property
    def uid(self) -> bytes:
        return self._master.uid

    @property
    def nodes(self) -> list[Node]:
        """Those that can be reached now, in the order of their discovery."""
        with self._changed:
            return [node for node in self._master.nodes.values() if node.reachable]

    def wait_until(self, condition, timeout: float | None) -> bool:
        """The condition is tested whenever frames have arrived."""
        with self._changed:
            return bool(self._changed.wait_for(condition, timeout))

    def wait_for_nodes(self, count: int, timeout: float | None) -> list[Node]:
        with self._changed:
            if not self.wait_until(lambda: len(self.nodes) >= count, timeout):
                raise ToolError(f"only {len(self.nodes)} of {count} boards appeared on the bus within {timeout:g} s")
            return self.nodes

    def open_endpoint(self) -> Endpoint:
        with self._changed:
            if not self._free_fids:
                raise ToolError("the host has no FID left")
            endpoint = Endpoint(self, self._free_fids.popleft())
            self._endpoints[endpoint.fid] = endpoint
            return endpoint

    def release(self, endpoint: Endpoint):
        with self._changed:
            if self._endpoints.get(endpoint.fid) is endpoint:
                self._free_fids.append(self._endpoints.pop(endpoint.fid).fid)

    def send(self, frame: Frame, sub_port: int | None = None):
        """By the routes that were learned, unless a sub-port is given."""
        with self._changed:
            self._switch.send(frame, sub_port)

    def send_bytes(self, data: bytes, sub_port: int):
        """Whether or not they are a frame."""
        with self._changed:
            self._switch.send_bytes(data, sub_port)

    def _serve(self):
        next_tick = time.monotonic()
        while not self._closing.is_set():
            ready = self._switch.wait(max(next_tick - time.monotonic(), 0))
            with self._changed:
                for arrival in self._switch.receive(ready):
                    if endpoint := self._endpoints.get(arrival.frame.destination):
                        endpoint.deliver(arrival.frame)
                    else:
                        self._master.handle(arrival)
                if time.monotonic() >= next_tick:
                    next_tick = time.monotonic() + TICK
                    self._master.tick()
                self._changed.notify_all()
