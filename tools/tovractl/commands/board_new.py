"""Make a virtual board as it leaves the factory."""
from pathlib import Path

from tovractl.board import Board


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("--production", action="store_true", help="hold MIO 46 low, so that it boots from the network")


def run(arguments):
    board = Board.create(arguments.folder)
    board.settings["pins"] = {"production": arguments.production}
    board.save()
