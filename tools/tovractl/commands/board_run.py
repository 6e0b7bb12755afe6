"""Power a board on, with its console on standard output.

Ends with status 0 when TEXT has appeared, 1 when the time ran out, 2 on bad usage, 3 when the power was cut, 4 when
another tovractl holds the board's folder, 5 when the emulator failed, and 130 when it was stopped.
"""
import sys
from pathlib import Path

from tovractl.board import Board, held
from tovractl.emulator import POWER_CUT, TEXT_SEEN, TIMED_OUT, Emulator
from tovractl.errors import Interrupted, ToolError, UsageError
from tovractl.network import tap
from tovractl.paths import built


def ordinal(text: str) -> int:
    if int(text) < 1:
        raise ValueError(text)
    return int(text)


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("--image", default="main", metavar="main|recovery|FILE.elf")
    parser.add_argument("--until", metavar="TEXT", help="end when the console has shown this")
    parser.add_argument("--timeout", metavar="SECONDS", type=float, help="of the wall clock")
    parser.add_argument("--clock", choices=["real", "warp"], help="warp skips idle time, and is the default without a peer")
    parser.add_argument("--tap", metavar="NAME", help="connect the Ethernet port to this TAP device, made if it is missing")
    parser.add_argument("--bus", metavar="SOCKET", type=Path, help="connect the HS bus to the host that listens there, now or later")
    parser.add_argument("--cut-power-at", metavar="N", type=ordinal, help="during the Nth program or erase of the flash or page write of the EEPROM")
    parser.add_argument("--gdb", metavar="PORT", type=int, help="wait at the reset vector for gdb on this local port")
    parser.add_argument("--timeline", metavar="FILE", type=Path, help="record console lines and events with their board time")


def find_image(name: str) -> Path:
    if name in ("main", "recovery"):
        return built(f"images/tovra_{name}.elf")
    if not Path(name).is_file():
        raise UsageError(f"the image {name} is neither main, recovery nor a file")
    return Path(name)


def run(arguments):
    with held(arguments.folder):
        return power_on(arguments)


def power_on(arguments):
    board = Board.open(arguments.folder)
    if arguments.image in ("main", "recovery"):
        # Imported here, because it loads libraries that would slow a run down.
        from tovractl.security import factory

        factory.check_images_of(board)
    emulator = Emulator(board, find_image(arguments.image))
    has_peer = arguments.tap is not None or arguments.bus is not None
    emulator.real_clock = arguments.clock == "real" if arguments.clock else has_peer
    emulator.run_options = {"until": arguments.until, "timeline": arguments.timeline, "bus": arguments.bus}
    emulator.run_options["cut_power_at"] = arguments.cut_power_at
    if arguments.tap is not None:
        cable = tap.attach(arguments.tap)
        emulator.descriptors.append(cable)
        emulator.qemu_options += ["-nic", f"tap,fd={cable}"]
    if arguments.gdb is not None:
        emulator.qemu_options += ["-S", "-gdb", f"tcp:127.0.0.1:{arguments.gdb}"]

    try:
        status = emulator.run(arguments.timeout)
    except KeyboardInterrupt:
        raise Interrupted("stopped: the board was switched off") from None
    cut = arguments.cut_power_at
    if status == POWER_CUT:
        say(f"the power was cut during operation {cut}")
    elif status == TEXT_SEEN and cut:
        # A run that ends at its text never reached the cut: that is no cut survived.
        say(f"the power was not cut: {arguments.until!r} appeared before operation {cut}")
    if status == TIMED_OUT:
        pending = f", before operation {cut}: the power was not cut" if cut else ""
        raise ToolError(f"stopped after {arguments.timeout:g} s{pending}")
    return status


def say(line: str):
    print(f"tovractl: {line}", file=sys.stderr, flush=True)
