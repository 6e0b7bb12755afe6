"""A board in service: every block of flash0 has been written, so that an update must collect and erase blocks.

A board that leaves the factory has a volume of erased blocks, and its first updates only program. Each update puts
its release where the last one lay, and the volume holds about three of 4 MiB, so after a few of them every block
holds data, most of it stale, and the next update has to win back room before it can write.
"""
import collections
import struct
from pathlib import Path

from support import SOAKING
from support.fallback_board import bus_release
from support.flash_reader import BLOCK, FLASH0
from tovractl import flash
from tovractl.board import Board

UPDATE_SIZE = 4 << 20
AGEING_UPDATES = 5
IN_USE = 0x0F

# The power-cut sweeps of both update roads on such a board: how many shares they are run in, how many cuts beside
# those at every operation of a commit, every erase and the program after it, and one first cut in how many is
# followed by a second one, in the recovery after it.
SWEEP_SHARES = 32 if SOAKING else 1
# What a waiting board says once it has erased every block that needed it and collected all that it could.
PREPARED = "flash0 is ready for an update"
SWEEP_SPREAD_CUTS = 100
SECOND_CUT_EVERY = 4


def age(folder: Path):
    """Puts one large release after another onto the board's flash0, then one that boots under the key store's key,
    into the folder `in_service` beside the board's. The board's own file system does the writing, built natively, as
    for `board put`."""
    board = Board.open(folder)
    for number in range(AGEING_UPDATES):
        bus_release(folder.parent / f"ageing{number}", bitstream_size=UPDATE_SIZE, seed=100 + number)
        flash.put(board, folder.parent / f"ageing{number}", "/flash0")
    bus_release(folder.parent / "in_service", seed=1, key="store")
    flash.put(board, folder.parent / "in_service", "/flash0")


def block_kinds(folder: Path) -> collections.Counter:
    """How many blocks of flash0 there are of each kind, and how many have nothing but their header written."""
    region = (folder / "qspi0.bin").read_bytes()[FLASH0:]
    kinds = collections.Counter()
    for start in range(0, len(region), BLOCK):
        _, kind, _ = struct.unpack_from(">3sBI", region, start)
        kinds["in use" if kind == IN_USE else f"kind {kind:#x}"] += 1
        if region[start + 12 : start + BLOCK].count(0xFF) == BLOCK - 12:
            kinds["blank"] += 1
    return kinds
