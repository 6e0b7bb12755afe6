"""The bus road of `tovractl install`."""
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from tovractl.errors import Interrupted, ToolError, UsageError
from tovractl.hsbus import connection, update
from tovractl.hsbus.host import Host
from tovractl.hsbus.master import Node
from tovractl.storage.client import StorageClient
from tovractl.update_stage import Progress


class _Stopped(Exception):
    pass


def _update(host: Host, node: Node, files: dict, progress: Progress, stopping: threading.Event) -> str | None:
    """What went wrong, if anything. A stop is noticed between two chunks."""
    from tqdm import tqdm

    def step(count):
        if stopping.is_set():
            raise _Stopped
        bar.update(count)

    size = sum(map(len, files.values()))
    try:
        with tqdm(desc=node.name, total=size, unit="B", unit_scale=True, leave=False, disable=None) as bar:
            update.install(StorageClient(connection.connect(host, node)), files, step, progress)
    except _Stopped:
        return progress.stopped()
    except ToolError as error:
        return progress.failed(error)
    tqdm.write(f"the update of {node.name} is good: every file is stored. The board checks and starts it after a reset.")
    return None


def install(release: Path, socket: Path, boards: int, patience: float, check=lambda release: None):
    """Waits until that many boards are on the bus, and updates all that are there at once."""
    try:
        files = update.release_files(release)
    except ValueError as error:
        raise UsageError(error) from None
    if boards < 1:
        raise UsageError(f"{boards} is no number of boards")
    check(release)

    stopping = threading.Event()
    with Host(socket) as host:
        print("waiting for boards in fallback mode", flush=True)
        try:
            nodes = host.wait_for_nodes(boards, patience)
        except KeyboardInterrupt:
            raise Interrupted("stopped before any board appeared: nothing was sent") from None
        command = f"tovractl install {release} --bus {socket}"
        progresses = [Progress(node.name, command) for node in nodes]
        with ThreadPoolExecutor(len(nodes)) as pool:
            results = [pool.submit(_update, host, *job, stopping) for job in zip(nodes, [files] * len(nodes), progresses)]
            try:
                failures = [failure for failure in (result.result() for result in results) if failure]
            except KeyboardInterrupt:
                stopping.set()
                raise Interrupted("; ".join(result.result() or progress.stopped() for result, progress in zip(results, progresses))) from None
    if failures:
        raise ToolError("; ".join(failures))
