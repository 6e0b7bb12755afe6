"""Whether the network namespace that a tool runs in has a network on which to reach boards: an interface other than
the loopback, which a virtual board's TAP device is. Without one, a tool would wait for a board that cannot come."""
import ipaddress
import socket
import time

from tovractl.errors import ToolError

# A board started beside the tool, as in `unshare -rn sh -c 'tovractl serve ... & tovractl board run --tap ...'`,
# makes its TAP device within a fraction of a second of its start; the tool allows it this long.
_GRACE_SECONDS = 3
_LOOK_SECONDS = 0.05


def require_network(purpose: str, interface: str | None = None, address: str = ""):
    """Fails for a namespace without a network, and for an interface that it does not have. A loopback address needs
    no network."""
    if address and ipaddress.ip_address(address).is_loopback:
        return
    deadline = time.monotonic() + _GRACE_SECONDS
    while not (present := _has(interface)) and time.monotonic() < deadline:
        time.sleep(_LOOK_SECONDS)
    if not present and interface is not None:
        raise ToolError(f"there is no network interface {interface} to {purpose} on")
    if not present:
        raise ToolError(
            f"there is no network to {purpose} on: start the board with --tap first, in the same network namespace"
        )


def _has(interface: str | None) -> bool:
    names = {name for _, name in socket.if_nameindex()}
    return interface in names if interface is not None else bool(names - {"lo"})
