"""An update through the storage handler of the main image."""
from pathlib import Path

from tovractl.errors import ToolError
from tovractl.network import boot_server
from tovractl.security.release import STEM
from tovractl.storage.client import Refused, StorageClient
from tovractl.storage.messages import Error
from tovractl.update_stage import Stage

RELEASE_FPI = 2
# The board refuses a larger file at its open, which comes after the old release is removed.
LARGEST_FILE = 16 * 1024 * 1024
COMPONENT_EXTENSIONS = {"firmware": ("bin", "lbin", "cbin"), "bitstream": ("tbit", "lbit", "cbit")}


def _extension(name: str) -> str:
    return name.rpartition(".")[2]


def release_files(folder: Path) -> dict[str, bytes]:
    """Names and contents in the order of sending. Raises ValueError for a release that the board could not store.

    A file is sent with its extension alone. The board takes the names of one firmware and one bitstream from the
    manifest, so that goes first.
    """
    files = boot_server.release_files(folder)
    components = [_extension(name) for name in files if not name.startswith(STEM)]
    counts = [sum(extension in kind for extension in components) for kind in COMPONENT_EXTENSIONS.values()]
    if counts != [1, 1] or len(components) != 2:
        kinds = (f"one {kind} (.{', .'.join(extensions)})" for kind, extensions in COMPONENT_EXTENSIONS.items())
        raise ValueError(f"a release for the bus must have exactly {' and '.join(kinds)}")
    for name, data in files.items():
        if len(data) > LARGEST_FILE:
            raise ValueError(f"{name} has {len(data)} bytes, more than the {LARGEST_FILE} that a board takes "
                             "in one file, so nothing was sent")
    return files


def install(client: StorageClient, files: dict[str, bytes], progress=lambda count: None, stage=None):
    """`stage`, a `tovractl.update_stage.Progress`, follows what the board holds."""
    client.prepare()
    if stage:
        stage.stage = Stage.EMPTIED
    client.erase(RELEASE_FPI)
    if stage:
        stage.say(f"has removed any release that it held, and takes {sum(map(len, files.values()))} bytes")
    for name, data in files.items():
        try:
            client.write(RELEASE_FPI, 1, _extension(name), data, progress=progress)
        except Refused as refusal:
            # The board cannot tell how much room it has, so a release that is too large shows itself here.
            if refusal.code == Error.LACK_MEMORY_FOR_FILE:
                raise ToolError(f"{name}: the release does not fit on the board's flash0 (LACK_MEMORY_FOR_FILE)")
            raise
    client.finalize()
    if stage:
        stage.stage = Stage.STORED
