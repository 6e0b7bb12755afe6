"""A firmware that lets interrupts in before it has vectors of its own and spins, checking that the boot loader's memory
stays as the handoff left it, and floods of frames for the Ethernet link and the HS bus while it spins."""
import contextlib
import socket
import threading

from tovractl.paths import built
from tovractl.security.release import Release

SPINNING = "Spinning with interrupts open"
UNCHANGED = "The boot loader's memory is as it was"
CHANGED = "The boot loader's memory has changed"
STARTED = "UCOS - uC/OS Init Started."
# A check of the boot loader's memory takes 0.14 s of board time, and the watchdog gives the firmware 9 s at least.
FEWEST_CHECKS = 50


def spinning() -> Release:
    return Release().add_firmware(built("arm/target_tests/spin_interrupts_open.bin").read_bytes(), 0x100000)


class Flood:
    """While it is entered, broadcasts full frames on the network as fast as the link takes them."""

    def __init__(self, lan):
        self.sent = 0
        self._flooding = threading.Event()
        self._sender = lan.socket(socket.SOCK_DGRAM)
        self._sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        lan.repeat(self._send)

    def __enter__(self):
        self._flooding.set()

    def __exit__(self, *_):
        self._flooding.clear()

    def _send(self):
        if self._flooding.wait(0.1):
            self._sender.sendto(bytes(1400), ("169.254.255.255", 40000))
            self.sent += 1


class BusFlood:
    """While it is entered, sends frames to the node's first FID as fast as the HS bus takes them."""

    # No service of the node speaks it.
    PROTOCOL = 0xEE

    def __init__(self, host, node):
        self.sent = 0
        self._endpoint = host.open_endpoint()
        self._node = node
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._send)

    def __enter__(self):
        self._thread.start()

    def __exit__(self, *_):
        self._stopping.set()
        self._thread.join()
        self._endpoint.close()

    def _send(self):
        while not self._stopping.is_set():
            self._endpoint.send(self._node.fids[0], self.PROTOCOL, bytes(64))
            self.sent += 1


def spun_until_the_watchdog(run, while_spinning=contextlib.nullcontext()):
    """Waits for the firmware and for the next start of the boot loader, with the context entered in between. The
    firmware must have found the boot loader's memory unchanged at every check, until the watchdog reset the board."""
    run.expect(SPINNING)
    with while_spinning:
        # A boot loader that still runs may keep the watchdog from ever resetting the board.
        assert run.expect(STARTED, CHANGED) == STARTED, CHANGED
    start = run.console.index(SPINNING)
    lines = run.console[start : run.console.index(STARTED, start)].splitlines()
    # The reset may cut the last line short.
    *checks, last = lines[1:]
    assert lines[0] == SPINNING and set(checks) == {UNCHANGED} and UNCHANGED.startswith(last)
    assert len(checks) >= FEWEST_CHECKS
    assert 9 <= run.time_of("reset by the watchdog") - run.time_of("handoff to") <= 10.1
