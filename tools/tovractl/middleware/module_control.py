"""Asks a board for a route, with the host as node A (docs/module-control.md). A Uid is its 12 bytes on the wire."""
from dataclasses import dataclass

from tovractl.middleware.route import MasterRoute, PduLink
from tovractl.middleware.wire import Message, ProtocolError

CHANNEL = 119
DEFAULT_BOARD_CHANNELS = range(10010000, 10020000)
REQUEST = KERMIT = CONNECT = ACCEPTED = 1


@dataclass
class Endpoint:
    uid: bytes
    fid: int


@dataclass
class PrivateRange(Message):
    TYPE_NAME = "cmb::mimchannelservice::MsgPrivateRange"
    LAYOUT = "12sII"
    node: bytes
    first: int
    last: int


@dataclass
class Request(Message):
    TYPE_NAME = "cmb::nms::MsgModuleControlRequest"
    LAYOUT = "HBBB12sH12sHII"
    sequence: int
    function: int
    module: int
    state: int
    node_a: bytes
    fid_a: int
    node_b: bytes
    fid_b: int
    unused: int
    reply_channel: int


@dataclass
class Response(Message):
    TYPE_NAME = "cmb::nms::MsgModuleControlResponse"
    LAYOUT = "HBBBB12s"
    sequence: int
    function: int
    module: int
    state: int
    reason: int
    sender: bytes


def connect(link: PduLink, host: Endpoint, board: Endpoint, channels: range = DEFAULT_BOARD_CHANNELS) -> MasterRoute:
    """A connected route. A board to which `channels` is new stores it, and uses it from its next start."""
    route = MasterRoute(link)
    reply_channel = route.new_channel()
    route.ship(CHANNEL, PrivateRange(board.uid, channels.start, channels.stop))
    request = Request(0, REQUEST, KERMIT, CONNECT, host.uid, host.fid, board.uid, board.fid, 0, reply_channel)
    if route.ask(CHANNEL, request, reply_channel, Response).reason != ACCEPTED:
        raise ProtocolError("the board refuses the connection")
    route.connect()
    return route
