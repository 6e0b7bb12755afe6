"""An update through the storage handler of the main image."""
import contextlib
from pathlib import Path

from tovractl import flash0_room
from tovractl.errors import ToolError
from tovractl.middleware.wire import ProtocolError
from tovractl.network import boot_server
from tovractl.security.release import STEM
from tovractl.storage.client import Refused, StorageClient
from tovractl.storage.messages import Error
from tovractl.update_stage import Stage

RELEASE_FPI = 2
# The data folders below /flash0/nodes: of what a listing shows on flash0, all that the erase of a release leaves.
NODE_DATA_FPI = 120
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


def kept_files(client: StorageClient) -> list[int]:
    """The sizes of the files that the board lists on flash0 and that the erase of a release leaves there."""
    return [entry.size for entry in client.listing(NODE_DATA_FPI)]


def check_room(client: StorageClient, files: dict[str, bytes], stage=None):
    """Refuses, before anything is removed, a release that cannot fit beside what the board lists; and says what it
    cannot know."""
    needed = flash0_room.share(map(len, files.values()))
    kept = flash0_room.share(kept_files(client))
    room = flash0_room.flash0_room()
    known = (
        f"the release takes {needed} bytes of flash0 and the files that the board lists there besides it take {kept}"
    )
    if needed + kept > room:
        raise ToolError(f"{known}, more than the {room} that an empty flash0 holds, so nothing was removed")
    if stage:
        stage.say(f"{known}, of the {room} that an empty flash0 holds; {flash0_room.unknown('the bus')}")


def withdraw(client: StorageClient):
    """Removes what the board holds of a release. A transfer still open costs one refusal, which ends it and removes
    its file."""
    try:
        client.erase(RELEASE_FPI)
    except Refused:
        client.erase(RELEASE_FPI)


def _withdraw_after_failure(client: StorageClient, stage, failure: BaseException):
    """The failure that ended the update is the one to tell; the stage says whether the board still holds parts. A
    board that did not answer is not asked again."""
    if stage:
        stage.stage = Stage.PARTLY_WRITTEN
    if isinstance(failure, ProtocolError):
        return
    with contextlib.suppress(ToolError, OSError):
        withdraw(client)
        if stage:
            stage.stage = Stage.WITHDRAWN


def install(client: StorageClient, files: dict[str, bytes], progress=lambda count: None, stage=None):
    """`stage`, a `tovractl.update_stage.Progress`, follows what the board holds. An update that fails or is stopped
    (by an exception from `progress`) after the erase leaves no part of the new release, where the board still
    answers."""
    # A board that took an update before answers nothing else until it is prepared, which changes nothing yet.
    client.prepare()
    check_room(client, files, stage)
    if stage:
        stage.stage = Stage.EMPTIED
    client.erase(RELEASE_FPI)
    if stage:
        stage.say(f"has removed any release that it held, and takes {sum(map(len, files.values()))} bytes")
    try:
        for name, data in files.items():
            try:
                client.write(RELEASE_FPI, 1, _extension(name), data, progress=progress)
            except Refused as refusal:
                # No request tells how much room the board has left, so a release that is too large shows itself here.
                if refusal.code == Error.LACK_MEMORY_FOR_FILE:
                    raise ToolError(f"{name}: the release does not fit on the board's flash0 (LACK_MEMORY_FOR_FILE)")
                raise
    except BaseException as failure:
        _withdraw_after_failure(client, stage, failure)
        raise
    client.finalize()
    if stage:
        stage.stage = Stage.STORED
