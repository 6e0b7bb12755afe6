"""The datagram by which a boot server makes itself known."""

import contextlib
import fcntl
import socket
import struct

from tovractl.network.repeating import repeating

PORT = 9951
INTERVAL = 0.5

_SIOCGIFADDR = 0x8915
_IP_PKTINFO = 8


def payload(server_port):
    return f"TOVRA!{server_port}".encode()


def _source_addresses(sender, only):
    """Looks each time, because a virtual board's interface comes and goes with the board."""
    for index, name in socket.if_nameindex():
        if name == only or (only is None and name != "lo"):
            with contextlib.suppress(OSError):  # It has no address.
                yield index, fcntl.ioctl(sender, _SIOCGIFADDR, struct.pack("16s24x", name.encode()))[20:24]


@contextlib.contextmanager
def broadcasting(server_port, interface=None):
    """Repeats the beacon on one interface, or on all of them."""

    def send(sender):
        for index, address in _source_addresses(sender, interface):
            route = (socket.IPPROTO_IP, _IP_PKTINFO, struct.pack("i4s4x", index, address))
            with contextlib.suppress(OSError):  # It is down.
                sender.sendmsg([payload(server_port)], [route], 0, ("255.255.255.255", PORT))

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        with repeating(lambda: send(sender), INTERVAL):
            yield
