"""A middleware route from the host to one board on its bus."""
import time

from tovractl.hsbus.host import Endpoint, Host
from tovractl.hsbus.master import Node
from tovractl.kermit.link import KermitLink
from tovractl.middleware import module_control
from tovractl.middleware.route import MasterRoute
from tovractl.middleware.wire import ProtocolError

LINK_CHECK_SECONDS = 0.5


class KermitFrames:
    """The frames between a FID of the host and the one on which a board listens."""

    def __init__(self, endpoint: Endpoint, node: Node):
        self._endpoint = endpoint
        self._node = node

    def send(self, protocol: int, payload: bytes):
        self._endpoint.send(self._node.fids[0], protocol, payload, connect=True)

    def receive(self, timeout: float) -> tuple[int, bytes] | None:
        deadline = time.monotonic() + timeout
        while (remaining := deadline - time.monotonic()) > 0:
            if frame := self._endpoint.receive(min(remaining, LINK_CHECK_SECONDS)):
                return frame.protocol, frame.payload
            if self._node.sub_port is None:
                raise ProtocolError("the board has left the bus")
        return None


def connect(host: Host, node: Node, channels: range = module_control.DEFAULT_BOARD_CHANNELS) -> MasterRoute:
    """A board that still has a route to another FID answers only when it has found that one dead."""
    endpoint = host.open_endpoint()
    link = KermitLink(KermitFrames(endpoint, node))
    ends = module_control.Endpoint(host.uid, endpoint.fid), module_control.Endpoint(node.uid, node.fids[0])
    return module_control.connect(link, *ends, channels)
