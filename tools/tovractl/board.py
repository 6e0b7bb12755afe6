"""A virtual board is a folder: the raw contents of its chips, and board.json for its fuses, pins and parts."""
import contextlib
import fcntl
import json
import os
from pathlib import Path

from tovractl.errors import InUse, UsageError

SETTINGS_FILE = "board.json"
# What the device models and the tools read (docs/virtual-board.md). A misspelt key would leave a setting at its
# default without a word: a board meant to be enforced would run in a lower security mode.
KNOWN_SETTINGS = {
    "pins": {"production"},
    "flash": {"chips", "page_us", "block_us"},
    "i2c": {"sda_held_for_pulses", "scl_held"},
    "fuses": {"jtag_disabled", "secure_boot", "aes_key"},
    "logic": {"design_id", "fault"},
    "phy": {"chip"},
    "hsbus": {"link_delay", "wrap_clock", "sync", "jam_percent", "seed", "absent"},
    "sd": {"image", "version"},
    "tag": {"value", "silent"},
    "secure_element": {"serial", "private_key", "authorization_key", "fault"},
    "factory": {"secrets"},
}


def unknown_settings(settings: dict) -> list[str]:
    unknown = [section for section in settings if section not in KNOWN_SETTINGS]
    for section, known in KNOWN_SETTINGS.items():
        values = settings.get(section, {})
        if not isinstance(values, dict):
            unknown.append(section)
        else:
            unknown += [f"{section}.{key}" for key in values if key not in known]
    return unknown


def check_new_folder(folder: Path):
    """A board or a release is made in a folder of its own: files left there would become part of it."""
    if folder.exists() and (not folder.is_dir() or any(folder.iterdir())):
        raise UsageError(f"{folder} is not empty: name a new folder, or remove this one first")


class Board:
    def __init__(self, folder: Path, settings: dict):
        self.folder = Path(folder)
        self.settings = settings

    @classmethod
    def create(cls, folder: Path) -> "Board":
        check_new_folder(folder)
        folder.mkdir(parents=True, exist_ok=True)
        return cls(folder, {})

    @classmethod
    def open(cls, folder: Path) -> "Board":
        try:
            settings = json.loads((Path(folder) / SETTINGS_FILE).read_text())
        except (FileNotFoundError, NotADirectoryError):
            raise UsageError(f"{folder} is not a board: make one with 'tovractl board new'") from None
        except ValueError as error:
            raise UsageError(f"{folder}/{SETTINGS_FILE} is damaged: {error}") from None
        if not isinstance(settings, dict):
            raise UsageError(f"{folder}/{SETTINGS_FILE} is damaged: it holds no object")
        if unknown := unknown_settings(settings):
            listed = ", ".join(unknown)
            raise UsageError(f"{folder}/{SETTINGS_FILE} has settings that no part of the board knows: {listed}")
        return cls(folder, settings)

    def save(self):
        (self.folder / SETTINGS_FILE).write_text(json.dumps(self.settings, indent=4) + "\n")

    def model_settings(self, **run) -> str:
        """What the device models read: board.json, with the folder and the options of this run added."""
        return json.dumps({**self.settings, "folder": str(self.folder.resolve()), "run": run}, default=str)


@contextlib.contextmanager
def held(folder: Path):
    """Keeps every other tovractl from the board's chips while it runs or is changed. A folder that is not there yet
    is not held."""
    try:
        descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except (FileNotFoundError, NotADirectoryError):
        yield
        return
    try:
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise InUse(
                f"the board {folder} is switched on, or another tovractl is changing it: switch it off, or wait"
            ) from None
        yield
    finally:
        os.close(descriptor)
