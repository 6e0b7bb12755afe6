"""A service tool's moves against the recovery image."""
import contextlib
import socket
import subprocess
import threading
import time

from support.lan import Lan
from support.virtual_board import Run
from tovractl.network import ludrin
from tovractl.paths import ROOT, built
from tovractl.security.release import Release
from tovractl.security.secrets_folder import Secrets

HELLO = "Hello from the installed firmware"
SERVING = "Server started listening.."

_FIND = """
from tovractl.network.discovery import browse
while not (found := browse()): pass
print(found[0].addresses[0], found[0].fallback_reason)
"""


def hello(tail=b"", **options) -> Release:
    """A signed release of the example firmware, made different from others by `tail`."""
    return Release(**options).add_firmware(built("images/hello.bin").read_bytes() + tail, 0x100000).sign(Secrets().root())


def announced(lan: Lan) -> list[str]:
    """The address and the fallback reason that the board gives by mDNS."""
    return lan.python(_FIND).split()


def served_address(lan: Lan, run: Run) -> str:
    run.expect(SERVING)
    return announced(lan)[0]


def connect(lan: Lan, address: str, source="", timeout=None) -> ludrin.Client:
    """`timeout` limits the wait for the connection, which is given up after it."""
    connection = lan.socket()
    if timeout:
        connection.settimeout(timeout)
    try:
        connection.bind((source, 0))
        connection.connect((address, ludrin.PORT))
    except OSError:
        connection.close()
        raise
    return ludrin.Client(connection)


def start_installing(lan: Lan, folder, *address, **options) -> subprocess.Popen:
    """Returns once the tool is ready to answer a boot-up indication. `options` are those of `subprocess.Popen`."""
    tool = lan.spawn(ROOT / "tovractl", "install", folder, "--ethernet", *address, stdout=subprocess.PIPE, **options)
    assert "waiting" in tool.stdout.readline()
    return tool


def hold(lan) -> threading.Event:
    """Acknowledges the boot-up indication again and again, for as long as the event that it gives is set."""
    tool = lan.socket(socket.SOCK_DGRAM)
    tool.bind(("", 30201))
    holding = threading.Event()
    holding.set()

    def acknowledge():
        if holding.is_set():
            with contextlib.suppress(OSError):
                tool.sendto(b"BOOTACK!", ("239.1.1.25", 30201))
        time.sleep(0.002)

    lan.repeat(acknowledge)
    return holding
