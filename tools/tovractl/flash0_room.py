"""What a release takes of a board's flash0, against what an empty flash0 holds.

No request of either road tells how much room a volume has left. What a tool can know is the release against an empty
flash0, and over the bus, the files that a listing shows there besides the release; the key store, the file system's
own records and files that no listing shows it cannot see.
"""
import math

# What an empty /flash0 can give to files: the 24155 sectors of its translation layer (docs/flash-translation.md) make
# a volume of one-sector blocks, as many as leave room for two control sectors and two copies of the block table, of
# which its three record tables take one each (docs/flash-volume.md). The board's own files take more.
FLASH0_SECTORS = 24155
SECTOR = 512
LINK_BYTES = 2
RECORD_TABLES = 3


def flash0_room() -> int:
    blocks = FLASH0_SECTORS
    while blocks + 2 + 2 * math.ceil(blocks * LINK_BYTES / SECTOR) > FLASH0_SECTORS:
        blocks -= 1
    return (blocks - RECORD_TABLES) * SECTOR


def share(sizes) -> int:
    """What files of these sizes take of flash0, in whole blocks."""
    return sum(math.ceil(size / SECTOR) * SECTOR for size in sizes)


def unknown(road: str) -> str:
    """What the tool cannot see, and what happens if that leaves too little room."""
    return (
        f"what else the board keeps there, {road} cannot see, so it may yet refuse a file as too large: then it holds "
        "no release, nor any part of the new one"
    )
