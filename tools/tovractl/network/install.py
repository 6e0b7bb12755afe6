"""The Ethernet road of `tovractl install`."""

import contextlib
import socket
import time

from tovractl import flash0_room
from tovractl.errors import Interrupted, ToolError, UsageError
from tovractl.network import boot_up, discovery, ludrin, presence, update
from tovractl.update_stage import Progress, Stage

_CONNECT_SECONDS = 2
_RETRY_SECONDS = 0.2

# What the board's session removes at the first file: whatever a release may have put on the flash, not the key store.
RELEASE_PARTS = (
    "the images on /flash0, META, nodes, appl, the data-model folders, pluginOptions and the boot counter; "
    "the key store stays"
)


def _announced_endpoints() -> list:
    try:
        announced = discovery.browse()
    except RuntimeError:  # The mDNS library's word for a network without an interface that is up.
        raise ToolError(
            "there is no network to find a board on: start the board with --tap first, in the same network namespace"
        ) from None
    boards = [board for board in announced if board.fallback_reason != discovery.NOT_IN_FALLBACK]
    if len(boards) > 1:
        listed = ", ".join(f"{board.name} at {' or '.join(board.addresses)}" for board in boards)
        raise UsageError(f"several boards wait for an update, so give the address of one: {listed}")
    return [(address, board.port) for board in boards for address in board.addresses]


def _answered(connection: socket.socket) -> ludrin.Client:
    """A board that serves another client hangs up at once, and so does one that a newer connection has taken before
    this one asked anything. Its first answer keeps the board for this connection."""
    client = ludrin.Client(connection)
    try:
        client.ask()
    except OSError:
        connection.close()
        raise
    return client


def _connect(address: str, patience: float) -> ludrin.Client:
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        for endpoint in [(address, ludrin.PORT)] if address else _announced_endpoints():
            with contextlib.suppress(OSError):  # It does not serve yet, or serves another client.
                return _answered(socket.create_connection(endpoint, _CONNECT_SECONDS))
        time.sleep(_RETRY_SECONDS)
    raise ToolError(f"{address or 'a board'} did not ask for an update within {patience:g} s")


def install(release, address: str, patience: float, check=lambda release, sizes: None):
    """An empty address stands for the one board that announces itself."""
    from tqdm import tqdm

    try:
        files = update.release_files(release)
        address = address and socket.gethostbyname(address)
    except ValueError as error:
        raise UsageError(error) from None
    except socket.gaierror:
        raise UsageError(f"{address} is no address") from None
    check(release, [len(data) for data in files.values()])
    presence.require_network("find a board", address=address)

    try:
        with boot_up.holding_boards():
            print("waiting for a board in fallback mode; one that has firmware needs a reset now", flush=True)
            client = _connect(address, patience)
    except KeyboardInterrupt:
        raise Interrupted("stopped before a board asked for the update: nothing was sent") from None
    board, size = client.connection.getpeername()[0], sum(map(len, files.values()))
    progress = Progress(board, f"tovractl install {release} --ethernet {address}".rstrip())
    progress.say(
        f"the release takes {flash0_room.share(map(len, files.values()))} bytes of flash0, of the "
        f"{flash0_room.flash0_room()} that an empty one holds; {flash0_room.unknown('Ethernet')}"
    )
    try:
        with client:
            with tqdm(desc=board, total=size, unit="B", unit_scale=True, leave=False, disable=None) as bar:
                # From the first file on, the board removes the new release's files if the update does not end well.
                progress.stage = Stage.WITHDRAWING
                progress.say(f"removes its release when it takes the first file ({RELEASE_PARTS}): sending {size} bytes")
                update.install(client, files, bar.update)
    except KeyboardInterrupt:
        raise Interrupted(progress.stopped()) from None
    except ludrin.Refused as refusal:
        raise ToolError(progress.failed(refusal)) from None
    except OSError as error:
        raise ToolError(progress.failed(f"lost {board}: {error}")) from None
    print(f"the update of {board} is good: every file is stored. The board checks and starts it after a reset.")
