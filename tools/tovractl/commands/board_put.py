"""Copy a file, or a folder's contents, onto a board that is switched off.

BOARD_PATH lies below /flash0 or /flash1, or is /dev/bootflash or /dev/crashflash. A blank volume is formatted, and
missing directories are made. A copy that does not fit, or fails on the way, leaves the board as it was. A release
put on /flash0 removes the boot counter, as an update does, so that the next start counts afresh; and of it, it says
whether the board would start what /flash0 then holds, with what was there before.
"""
import sys
import tempfile
from pathlib import Path, PurePosixPath

from tovractl import flash
from tovractl.board import Board, held
from tovractl.errors import UsageError
from tovractl.security.release import STEM
from tovractl.security.secrets_folder import Secrets

BOOT_COUNTER = "/flash0/startup.mon"  # docs/boot-counter.md


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument("local", metavar="LOCAL", type=Path)
    parser.add_argument("board_path", metavar="BOARD_PATH")


def run(arguments):
    is_release = (arguments.local / f"{STEM}.mf").is_file()
    judged = is_release and PurePosixPath(arguments.board_path) == PurePosixPath("/flash0")
    # Read before the put, so that a secrets folder that is missing is refused with the board unchanged.
    secrets = Secrets() if judged else None
    with held(arguments.folder):
        board = Board.open(arguments.folder)
        if not arguments.local.exists():
            raise UsageError(f"{arguments.local} does not exist")
        flash.put(board, arguments.local, arguments.board_path, removing=(BOOT_COUNTER,) if judged else ())
        if judged:
            warn_if_it_would_not_start(board, arguments.local, secrets)


def warn_if_it_would_not_start(board: Board, release: Path, secrets: Secrets):
    """Judges what /flash0 holds after the put, which adds to what was there, as the board's images would."""
    # Imported here, because it loads libraries that would slow every other command down.
    from tovractl.security import release_check

    try:
        secrets.check_images()
    except UsageError as error:
        say(f"{release} is on the board; whether the board starts it was not judged, since {error}")
        return
    enforced = bool(board.settings.get("fuses", {}).get("jtag_disabled"))
    with tempfile.TemporaryDirectory() as copy:
        flash0 = Path(copy) / "flash0"
        flash.get(board, "/flash0", flash0)
        refusal = release_check.refusal_on_board(flash0, enforced, secrets)
    if refusal:
        say(f"{release} is on the board, but the board will not start what its /flash0 now holds: {refusal}")


def say(line: str):
    print(f"tovractl: {line}", file=sys.stderr, flush=True)
