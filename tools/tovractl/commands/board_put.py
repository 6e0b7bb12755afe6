"""Copy a file, or a folder's contents, onto a board that is switched off.

BOARD_PATH lies below /flash0 or /flash1, or is /dev/bootflash or /dev/crashflash. A blank volume is formatted, and
missing directories are made.
"""
from pathlib import Path

from tovractl import flash
from tovractl.board import Board
from tovractl.errors import UsageError


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("local", metavar="LOCAL", type=Path)
    parser.add_argument("board_path", metavar="BOARD_PATH")


def run(arguments):
    board = Board.open(arguments.folder)
    if not arguments.local.exists():
        raise UsageError(f"{arguments.local} does not exist")
    flash.put(board, arguments.local, arguments.board_path)
