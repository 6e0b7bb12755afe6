"""The card in a board's SD socket: a raw image that stays where its owner keeps it."""
from pathlib import Path

from tovractl.board import Board
from tovractl.errors import UsageError

SMALLEST_CARD = 256 * 1024
# The versions of the SD physical layer that QEMU's card can be: 1 (1.10) leaves CMD8 unanswered, 3 (3.01) takes CMD23.
CARD_VERSIONS = (1, 2, 3)


def checked(image: Path) -> Path:
    if not image.is_file():
        raise UsageError(f"there is no card image {image}")
    size = image.stat().st_size
    if size < SMALLEST_CARD or size & (size - 1):
        raise UsageError(f"{image} has {size} bytes, but a card's size is a power of two, from 256 KiB up")
    return image.resolve()


def settings_for(image: Path) -> dict:
    return {"image": str(checked(image))}


def qemu_options(board: Board) -> list:
    settings = board.settings.get("sd", {})
    image = settings.get("image")
    if image is None:
        return []
    version = settings.get("version", 2)
    if isinstance(version, bool) or version not in CARD_VERSIONS:
        raise UsageError(f"sd.version is {version!r}, but a card is of version 1, 2 or 3")
    # A single comma would begin another option.
    name = str(checked(board.folder / image)).replace(",", ",,")
    return ["-drive", f"if=sd,format=raw,file={name}", "-global", f"sd-card.spec_version={version}"]
