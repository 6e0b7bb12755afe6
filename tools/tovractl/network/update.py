"""An update through the recovery image: which files are sent, under which paths, and whether the board took them."""

import struct
from pathlib import Path, PurePosixPath

from flatbuffers import number_types

from tovractl.network.ludrin import Client, Refused, Table
from tovractl.security.release import STEM

# The board drops manifest files whose folder lies directly under /update/files.
PACKAGE = "/update/files/pkg/"
STATUS_PATH = "/update/status"
STATUS_WRITTEN = 1

_MANIFEST = f"{STEM}.mf"
_MODEL_EXTENSIONS = ("json", "tbdm", "lson", "lbdm", "cson", "cbdm")
# The board refuses a file that would stand where it keeps one of these folders.
_FOLDERS = ("META", "dataModels", "keystore", "appl", "nodes")


def _sent_name(name: str) -> str:
    """The board picks a file's folder by its name alone, and drops some files without a word."""
    if name.startswith(f"{STEM}."):
        return name
    path = PurePosixPath(name)
    folder = "dataModels/firmware" if path.name.rpartition(".")[2] in _MODEL_EXTENSIONS else "."
    if str(path.parent) != folder or "package.json" in name or name in _FOLDERS:
        raise ValueError(f"the recovery image cannot store a file as {name}")
    return path.name


def release_files(folder) -> dict:
    """Paths and contents in the order of sending. The manifest goes last, so that half an update has none."""
    folder = Path(folder)
    names = [path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()]
    if _MANIFEST not in names:
        raise ValueError(f"{folder} is not a release: it has no {_MANIFEST}")
    names.sort(key=lambda name: (name == _MANIFEST, name.startswith(STEM), name))
    return {PACKAGE + _sent_name(name): (folder / name).read_bytes() for name in names}


def read_status(client: Client) -> int:
    """Ends the update: the board meets a further file by wiping the release again."""
    try:
        return Table(client.read_file(STATUS_PATH)).number(0, number_types.Uint16Flags)
    except (struct.error, TypeError) as error:
        raise ConnectionError("the board's update status is malformed") from error


def install(client: Client, files: dict, progress=lambda count: None):
    for path, data in files.items():
        try:
            client.write_file(path, data, progress)
        except Refused as refusal:
            raise Refused(f"{path.removeprefix(PACKAGE)}: {refusal}") from None
    if (status := read_status(client)) != STATUS_WRITTEN:
        raise Refused(f"the update status is {status}")
