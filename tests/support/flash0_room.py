"""The room that an empty /flash0 gives to files, from docs/flash-translation.md and docs/flash-volume.md alone.

Its 24155 sectors make a volume of 23965 one-sector blocks, with two control sectors and two copies of a block table of
94 sectors; the three record tables take a block each. A file of as many bytes does not fit, since the name, entry and
record tables of a volume with files take more.
"""
from pathlib import Path

SECTOR = 512
FLASH0_ROOM = (23965 - 3) * SECTOR


def flash0_share_of(files: dict) -> int:
    """What these files take, in whole blocks."""
    return sum(-(-len(data) // SECTOR) * SECTOR for data in files.values())


def flash0_share(release: Path) -> int:
    """What the files of a release take, in whole blocks."""
    return flash0_share_of({path: path.read_bytes() for path in release.rglob("*") if path.is_file()})
