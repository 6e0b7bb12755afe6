"""The card in a board's SD socket: a raw image that stays where its owner keeps it."""
from pathlib import Path

from tovractl.board import Board
from tovractl.errors import UsageError

SMALLEST_CARD = 256 * 1024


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
    image = board.settings.get("sd", {}).get("image")
    if image is None:
        return []
    # A single comma would begin another option.
    name = str(checked(board.folder / image)).replace(",", ",,")
    return ["-drive", f"if=sd,format=raw,file={name}"]
