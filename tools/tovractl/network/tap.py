"""TAP devices: the far end of a virtual board's Ethernet cable."""

import fcntl
import os
import socket
import struct
import subprocess

from tovractl.errors import UsageError

# Boards take their addresses from this network too. The last block of it is one that they never pick by themselves.
HOST_ADDRESS = "169.254.255.1"

_TUNSETIFF = 0x400454CA
_IFF_TAP, _IFF_NO_PI = 0x0002, 0x1000
_MAX_NAME = 15


def open_device(name):
    """A descriptor that carries whole frames. A device that did not exist lives until the descriptor is closed."""
    if not 0 < len(name.encode()) <= _MAX_NAME:
        raise UsageError(f"the name of a TAP device has 1 to {_MAX_NAME} characters")
    descriptor = os.open("/dev/net/tun", os.O_RDWR)
    try:
        fcntl.ioctl(descriptor, _TUNSETIFF, struct.pack("16sH22x", name.encode(), _IFF_TAP | _IFF_NO_PI))
    except OSError:
        os.close(descriptor)
        raise
    return descriptor


def configure(name):
    """Brings the device up as the host's end of a link-local network."""
    for command in (f"address add {HOST_ADDRESS}/16 broadcast + dev", "link set up dev", "route append 224.0.0.0/4 dev"):
        subprocess.run(["ip", *command.split(), name], check=True, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})


def attach(name):
    """Opens the device. One that exists is left as its owner set it up; any other is made and configured."""
    exists = name in (known for _, known in socket.if_nameindex())
    try:
        descriptor = open_device(name)
    except PermissionError:
        raise UsageError(f"no right to the TAP device {name}: try it in a namespace of your own, with unshare -rn") from None
    except OSError as error:
        raise UsageError(f"cannot use {name} as a TAP device: {error.strerror}") from None
    if not exists:
        configure(name)
    return descriptor
