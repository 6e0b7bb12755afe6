"""Copy a file, or a folder's contents, onto a board that is switched off.

BOARD_PATH lies below /flash0 or /flash1, or is /dev/bootflash or /dev/crashflash. A blank volume is formatted, and
missing directories are made. A copy that does not fit, or fails on the way, leaves the board as it was.
"""
import sys
from pathlib import Path, PurePosixPath

from tovractl import flash
from tovractl.board import Board, held
from tovractl.errors import UsageError
from tovractl.security.release import STEM


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("local", metavar="LOCAL", type=Path)
    parser.add_argument("board_path", metavar="BOARD_PATH")


def run(arguments):
    with held(arguments.folder):
        board = Board.open(arguments.folder)
        if not arguments.local.exists():
            raise UsageError(f"{arguments.local} does not exist")
        flash.put(board, arguments.local, arguments.board_path)
    if (arguments.local / f"{STEM}.mf").is_file() and PurePosixPath(arguments.board_path) == PurePosixPath("/flash0"):
        warn_if_it_would_not_start(board, arguments.local)


def warn_if_it_would_not_start(board: Board, release: Path):
    # Imported here, because they load libraries that would slow every other command down.
    from tovractl.security import verification
    from tovractl.security.release import encryption_keys
    from tovractl.security.secrets_folder import Secrets

    enforced = bool(board.settings.get("fuses", {}).get("jtag_disabled"))
    secrets = Secrets()
    keys = dict(encryption_keys(secrets).values())
    try:
        verification.check(release, secrets.root_certificate, enforced, keys)
    except verification.Refused as refusal:
        print(f"tovractl: {release} is on the board, but the board will not start it: {refusal}", file=sys.stderr)
