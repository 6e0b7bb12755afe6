"""The two QSPI flash chips of a virtual board, and the files on them."""
import argparse
import shutil
import subprocess
import tempfile
from pathlib import Path

from tovractl.board import Board
from tovractl.errors import ToolError
from tovractl.paths import built

MIB = 1 << 20
DEFAULT_CHIP = "is25lp128"
NO_CHIP = "none"
# The chips of sim/devices/nor_parts.cpp. The firmware knows all but the last.
CHIP_SIZES = {
    "mx25l3233": 4 * MIB,
    "mx25l6433": 8 * MIB,
    "mx25l128": 16 * MIB,
    "mx25l256": 32 * MIB,
    "errorbits128": 16 * MIB,
    "is25lp128": 16 * MIB,
    "is25lp256": 32 * MIB,
    "w25q128": 16 * MIB,
    "w25q256": 32 * MIB,
    "foreign128": 16 * MIB,
}


def chip_pair(text: str) -> list[str]:
    """Reads CHIP, which stands for both, or CHIP0,CHIP1."""
    chips = text.split(",")
    if len(chips) > 2 or not set(chips) <= {*CHIP_SIZES, NO_CHIP}:
        raise argparse.ArgumentTypeError(f"name one or two of {', '.join(CHIP_SIZES)}, {NO_CHIP}")
    return [chips[0], chips[-1]]


def fit_blank_chips(board: Board, chips: list[str]):
    board.settings["flash"] = {"chips": chips}
    for place, chip in enumerate(chips):
        if chip != NO_CHIP:
            (board.folder / f"qspi{place}.bin").write_bytes(b"\xff" * CHIP_SIZES[chip])


def put(board: Board, local: Path, board_path: str, removing: tuple[str, ...] = ()):
    """All or nothing: the copy goes onto copies of the chips, which take the place of the originals when it is whole.
    What stands at the paths `removing` goes with it, whatever it is."""
    with tempfile.TemporaryDirectory(dir=board.folder, prefix=".put-") as folder:
        chips = list(board.folder.glob("qspi?.bin"))
        for chip in chips:
            shutil.copy(chip, folder)
        _copy(Board(Path(folder), board.settings), "put", local, board_path)
        for path in removing:
            _copy(Board(Path(folder), board.settings), "remove", path)
        for chip in chips:
            (Path(folder) / chip.name).replace(chip)


def put_bytes(board: Board, content: bytes, board_path: str):
    with tempfile.NamedTemporaryFile() as file:
        Path(file.name).write_bytes(content)
        put(board, Path(file.name), board_path)


def get(board: Board, board_path: str, local: Path):
    """Works on a copy of the chips, since mounting repairs and formats."""
    with tempfile.TemporaryDirectory() as folder:
        for chip in board.folder.glob("qspi?.bin"):
            shutil.copy(chip, folder)
        _copy(Board(folder, board.settings), "get", board_path, local)


def _copy(board: Board, *arguments):
    never_busy = board.settings.get("flash", {}) | {"page_us": 0, "block_us": 0}
    with tempfile.NamedTemporaryFile("w", suffix=".json") as settings:
        settings.write(Board(board.folder, {"flash": never_busy}).model_settings())
        settings.flush()
        command = [built("host/tools/board_files/board_files"), settings.name, *arguments]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode != 0:
        raise ToolError(result.stderr.strip() or f"copying failed with status {result.returncode}")
