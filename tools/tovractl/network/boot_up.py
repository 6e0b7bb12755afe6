"""Keeps a starting recovery image in fallback mode, by answering its boot-up indication."""

import contextlib
import socket
import struct

from tovractl.network.repeating import repeating

GROUP = "239.1.1.25"
PORT = 30201
INDICATION = b"BOOT!"
ACKNOWLEDGEMENT = b"BOOTACK!"

_IP_PKTINFO = 8
_PACKET_INFO = struct.Struct("i8x")
_REJOIN_SECONDS = 0.1


def _join_everywhere(listener):
    """Done again and again, because a virtual board's interface comes and goes with the board."""
    for index, _ in socket.if_nameindex():
        with contextlib.suppress(OSError):  # It has joined already.
            membership = struct.pack("4s4xi", socket.inet_aton(GROUP), index)
            listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)


def _answer_next(listener):
    data, [(level, kind, info)], _, _ = listener.recvmsg(64, socket.CMSG_SPACE(_PACKET_INFO.size))
    if data == INDICATION:
        same_interface = (level, kind, _PACKET_INFO.pack(*_PACKET_INFO.unpack(info)))
        listener.sendmsg([ACKNOWLEDGEMENT], [same_interface], 0, (GROUP, PORT))


@contextlib.contextmanager
def holding_boards():
    """The answer goes to a group, so it holds every board that is starting on that network."""

    def answer(listener):
        with contextlib.suppress(OSError):  # Nothing came, or the interface went down.
            _answer_next(listener)
        _join_everywhere(listener)

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as listener:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.setsockopt(socket.IPPROTO_IP, _IP_PKTINFO, 1)
        listener.settimeout(_REJOIN_SECONDS)
        listener.bind(("", PORT))
        _join_everywhere(listener)
        with repeating(lambda: answer(listener)):
            yield
