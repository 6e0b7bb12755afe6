"""Give a release to a board in fallback mode, in place of the one that it has.

The release is checked as the board would check it before it starts it, and nothing is sent of one that it would not:
the board removes its installed release when the first file arrives.
"""
from pathlib import Path

from tovractl.errors import UsageError
from tovractl.flash0_room import flash0_room, share
from tovractl.hsbus import install as bus
from tovractl.network import install as ethernet


def add_arguments(parser):
    parser.add_argument("release", metavar="RELEASE", type=Path)
    road = parser.add_mutually_exclusive_group(required=True)
    road.add_argument(
        "--ethernet", metavar="ADDRESS", nargs="?", const="", help="to the recovery image, found by mDNS without ADDRESS"
    )
    road.add_argument("--bus", metavar="SOCKET", type=Path, help="to the main image, as the host of the HS bus there")
    parser.add_argument("--boards", metavar="N", type=int, default=1, help="how many to wait for on the bus")
    parser.add_argument("--timeout", metavar="SECONDS", type=float, default=300, help="how long to wait for a board")


def check_room(release: Path, sizes):
    """A release that no board can hold is refused before its board removes the one that it has."""
    needed = share(sizes)
    if needed > flash0_room():
        raise UsageError(
            f"{release} takes {needed} bytes of flash0, more than the {flash0_room()} that an empty one holds, "
            "so nothing was sent"
        )


def check_release(release: Path, sizes):
    check_room(release, sizes)
    # Imported here, because it loads libraries that would slow every other command down.
    from tovractl.security import release_check

    release_check.check_for_any_board(release, "would not start on a board, so nothing was sent")


def run(arguments):
    if arguments.bus is not None:
        bus.install(arguments.release, arguments.bus, arguments.boards, arguments.timeout, check_release)
    else:
        ethernet.install(arguments.release, arguments.ethernet, arguments.timeout, check_release)
