"""A virtual board is a folder: the raw contents of its chips, and board.json for its fuses, pins and parts."""
import json
from pathlib import Path

from tovractl.errors import UsageError

SETTINGS_FILE = "board.json"


class Board:
    def __init__(self, folder: Path, settings: dict):
        self.folder = Path(folder)
        self.settings = settings

    @classmethod
    def create(cls, folder: Path) -> "Board":
        if folder.exists() and any(folder.iterdir()):
            raise UsageError(f"{folder} is not empty")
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
        return cls(folder, settings)

    def save(self):
        (self.folder / SETTINGS_FILE).write_text(json.dumps(self.settings, indent=4) + "\n")

    def model_settings(self, **run) -> str:
        """What the device models read: board.json, with the folder and the options of this run added."""
        return json.dumps({**self.settings, "folder": str(self.folder.resolve()), "run": run}, default=str)
