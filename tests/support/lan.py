"""A network namespace with one TAP device, so that a board's peer is Linux's own stack and nothing reaches the host's.

The test process stays outside. It gets sockets that were made inside, and runs commands there.
"""
import contextlib
import os
import random
import select
import socket
import struct
import subprocess
import sys
import threading

from support.virtual_board import PATIENCE, Run, VirtualBoard
from tovractl.paths import ROOT

TAP = "tap0"

_ALL_PROTOCOLS = 3
_ENVIRONMENT = os.environ | {"PYTHONPATH": str(ROOT / "tools"), "PATH": os.environ["PATH"] + ":/usr/sbin:/sbin"}
_PRELUDE = "import socket, sys; from tovractl.network import tap"


class Lan:
    """`prefix` runs a command inside the namespace; `tovractl()` takes it too."""

    def __init__(self):
        self._cleanup = contextlib.ExitStack()
        self._stopping = threading.Event()
        self._board_tap = TAP
        # It lives until its input ends.
        keeper = subprocess.Popen(["unshare", "-rn", "cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self._cleanup.enter_context(keeper)
        keeper.stdin.write(b"\n")
        assert keeper.stdout.readline(), "cannot make a network namespace"
        self.prefix = ["nsenter", f"--target={keeper.pid}", "--user", "--net", "--preserve-credentials"]
        self.run("ip", "link", "set", "lo", "up")
        self._add_tap(TAP)
        self.python(f"tap.configure('{TAP}')")

    def close(self):
        self._stopping.set()
        self._cleanup.close()

    def plug_in(self, board: VirtualBoard, *options, warp=False, **keywords) -> Run:
        """Starts the board on this network. `warp` skips its idle time, so that its time-outs pass much sooner."""
        clock = "warp" if warp else "real"
        return board.start("--tap", self._board_tap, "--clock", clock, *options, prefix=self.prefix, **keywords)

    def run(self, *command, **options) -> str:
        arguments = [*self.prefix, *map(str, command)]
        return subprocess.check_output(arguments, env=_ENVIRONMENT, text=True, timeout=PATIENCE, **options)

    def python(self, program: str, **options) -> str:
        return self.run(sys.executable, "-c", f"{_PRELUDE}\n{program}", **options)

    def spawn(self, *command, **options) -> subprocess.Popen:
        """A process that ends with the test at the latest."""
        process = subprocess.Popen([*self.prefix, *map(str, command)], env=_ENVIRONMENT, text=True, **options)
        self._cleanup.enter_context(process)
        self._cleanup.callback(process.terminate)
        return process

    def socket(self, kind=socket.SOCK_STREAM, family=socket.AF_INET, protocol=0) -> socket.socket:
        descriptor = self._descriptor(f"socket.socket({family:d}, {kind:d}, {protocol:d}).detach()")
        made = self._cleanup.enter_context(socket.socket(fileno=descriptor))
        made.settimeout(PATIENCE)
        return made

    def repeat(self, step):
        """Calls `step` again and again on a thread, until the test ends. It must return within a moment."""

        def loop():
            while not self._stopping.is_set():
                step()

        thread = threading.Thread(target=loop)
        thread.start()
        self._cleanup.callback(thread.join)

    def record(self) -> list[bytes]:
        """A list that grows by every frame that the board sends."""
        frames = []
        wire = self._wire(self._board_tap)

        def listen():
            if select.select([wire], [], [], 0.1)[0]:
                frame, (_, _, kind, *_) = wire.recvfrom(65536)
                if kind != socket.PACKET_OUTGOING:
                    frames.append(frame)

        self.repeat(listen)
        return frames

    def lose_frames(self, share: float) -> list[bytes]:
        """Puts a bad cable before a board that is plugged in later. Answers a list that grows by the lost frames."""
        self._board_tap = "tap1"
        self._add_tap(self._board_tap)
        self.run("ip", "link", "set", self._board_tap, "arp", "off", "up")
        wire = self._wire(self._board_tap)
        host = self._cleanup.enter_context(open(self._descriptor(f"tap.open_device('{TAP}')"), "r+b", buffering=0))
        dice, lost = random.Random(1), []

        def carry():
            for side in select.select([wire, host], [], [], 0.1)[0]:
                frame = os.read(side.fileno(), 65536)
                if dice.random() < share:
                    lost.append(frame)
                else:
                    with contextlib.suppress(OSError):  # The board is off, or its queue is full.
                        os.write((host if side is wire else wire).fileno(), frame)

        self.repeat(carry)
        return lost

    def flood_with_syns(self, destination: str, port: int, count: int, source="169.254.200.200"):
        """Asks for `count` connections from an address that nobody has, so that none of them is ever completed."""
        raw = self.socket(socket.SOCK_RAW, protocol=socket.IPPROTO_RAW)
        for number in range(count):
            raw.sendto(_syn(source, destination, 10000 + number, port, number), (destination, 0))

    def query_groups(self, source="169.254.255.1"):
        """Asks, as a router would, which IPv4 groups have members here, and for an answer within a second."""
        raw = self.socket(socket.SOCK_RAW, protocol=socket.IPPROTO_IGMP)
        raw.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
        raw.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
        query = struct.pack("!BBH4s", 0x11, 10, 0, bytes(4))
        raw.sendto(query[:2] + struct.pack("!H", _checksum(query)) + query[4:], ("224.0.0.1", 0))

    def _add_tap(self, name: str):
        self.run("ip", "tuntap", "add", name, "mode", "tap")

    def _wire(self, name: str):
        made = f"(s := socket.socket(socket.AF_PACKET, socket.SOCK_RAW)).bind(('{name}', {_ALL_PROTOCOLS})) or s.detach()"
        return self._cleanup.enter_context(socket.socket(fileno=self._descriptor(made)))

    def _descriptor(self, expression: str) -> int:
        ours, theirs = socket.socketpair()
        with ours, theirs:
            self.python(f"socket.send_fds(socket.socket(fileno=0), [b'.'], [{expression}])", stdin=theirs)
            return socket.recv_fds(ours, 1, 1)[1][0]


def _checksum(data: bytes) -> int:
    data += b"\0" * (len(data) % 2)
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def _syn(source: str, destination: str, source_port: int, port: int, sequence: int) -> bytes:
    """An IPv4 packet with a TCP SYN, checksums filled in."""
    addresses = socket.inet_aton(source) + socket.inet_aton(destination)
    segment = struct.pack("!HHIIBBHHH", source_port, port, sequence, 0, 5 << 4, 0x02, 64240, 0, 0)
    pseudo_header = addresses + struct.pack("!BBH", 0, socket.IPPROTO_TCP, len(segment))
    segment = segment[:16] + struct.pack("!H", _checksum(pseudo_header + segment)) + segment[18:]
    header = struct.pack("!BBHHHBBH", 0x45, 0, 20 + len(segment), sequence & 0xFFFF, 0, 64, 6, 0) + addresses
    return header[:10] + struct.pack("!H", _checksum(header)) + header[12:] + segment


def _capture(frames: list[bytes]) -> bytes:
    header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65536, 1)
    return header + b"".join(struct.pack("<IIII", 0, 0, len(frame), len(frame)) + frame for frame in frames)


def dissected(frames: list[bytes], selection: str, *fields: str) -> list[list[str]]:
    """The fields, as tshark reads them, of the frames that it finds to match the display filter."""
    command = ["tshark", "-n", "-r-", "-Y", selection, "-T", "fields", *(f"-e{field}" for field in fields)]
    output = subprocess.run(command, input=_capture(frames), capture_output=True, check=True).stdout.decode()
    return [line.split("\t") for line in output.splitlines()]


def malformed(frames: list[bytes]) -> str:
    """What tshark has to say against the frames, checksums included."""
    capture = _capture(frames)
    checks = [f"-o{protocol}.check_checksum:TRUE" for protocol in ("ip", "udp", "tcp")]
    command = ["tshark", "-n", "-r-", *checks, "-Y", "_ws.malformed || _ws.expert.severity == error"]
    return subprocess.run(command, input=capture, capture_output=True, check=True).stdout.decode()
