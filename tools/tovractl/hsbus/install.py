"""The bus road of `tovractl install`."""
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from tovractl.errors import ToolError, UsageError
from tovractl.hsbus import connection, update
from tovractl.hsbus.host import Host
from tovractl.hsbus.master import Node
from tovractl.storage.client import StorageClient


def _update(host: Host, node: Node, files: dict) -> str | None:
    """What went wrong, if anything."""
    from tqdm import tqdm

    size = sum(map(len, files.values()))
    try:
        with tqdm(desc=node.name, total=size, unit="B", unit_scale=True, leave=False, disable=None) as bar:
            update.install(StorageClient(connection.connect(host, node)), files, bar.update)
    except ToolError as error:
        return f"the update of {node.name} failed: {error}"
    tqdm.write(f"the update of {node.name} is good: every file is stored. The board checks and starts it after a reset.")
    return None


def install(release: Path, socket: Path, boards: int, patience: float):
    """Waits until that many boards are on the bus, and updates all that are there at once."""
    try:
        files = update.release_files(release)
    except ValueError as error:
        raise UsageError(error) from None
    if boards < 1:
        raise UsageError(f"{boards} is no number of boards")

    with Host(socket) as host:
        print("waiting for boards in fallback mode", flush=True)
        nodes = host.wait_for_nodes(boards, patience)
        with ThreadPoolExecutor(len(nodes)) as pool:
            failures = [failure for failure in pool.map(lambda node: _update(host, node, files), nodes) if failure]
    if failures:
        raise ToolError("; ".join(failures))
