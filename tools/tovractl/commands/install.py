"""Give a release to a board in fallback mode, in place of the one that it has."""
from pathlib import Path

from tovractl.network import install as ethernet


def add_arguments(parser):
    parser.add_argument("release", metavar="RELEASE", type=Path)
    road = parser.add_mutually_exclusive_group(required=True)
    road.add_argument(
        "--ethernet", metavar="ADDRESS", nargs="?", const="", help="to the recovery image, found by mDNS without ADDRESS"
    )
    parser.add_argument("--timeout", metavar="SECONDS", type=float, default=300, help="how long to wait for a board")


def run(arguments):
    ethernet.install(arguments.release, arguments.ethernet, arguments.timeout)
