"""Copy a file, or a directory's contents, from a board.

BOARD_PATH lies below /flash0 or /flash1, or is /dev/bootflash or /dev/crashflash. The board is not changed.
"""
from pathlib import Path

from tovractl import flash
from tovractl.board import Board, held


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("board_path", metavar="BOARD_PATH")
    parser.add_argument("local", metavar="LOCAL", type=Path)


def run(arguments):
    with held(arguments.folder):
        flash.get(Board.open(arguments.folder), arguments.board_path, arguments.local)
