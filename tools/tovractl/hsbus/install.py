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


def install(release: Path, socket: Path, boards: int, patience: float, check=lambda release, sizes: None):
    """Waits until that many boards are on the bus, and updates all that are there at once."""
    try:
        files = update.release_files(release)
    except ValueError as error:
        raise UsageError(error) from None
    if boards < 1:
        raise UsageError(f"{boards} is no number of boards")
    check(release, [len(data) for data in files.values()])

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
            jobs = {
                pool.submit(_update, host, node, files, progress, stopping): progress
                for node, progress in zip(nodes, progresses)
            }
            try:
                failures = [failure for failure in (job.result() for job in jobs) if failure]
            except KeyboardInterrupt:
                # Each board ends its update at the next chunk; a board that was done already holds the new release.
                stopping.set()
                reports = (job.result() or progress.stopped() for job, progress in jobs.items())
                raise Interrupted("; ".join(reports)) from None
    if failures:
        raise ToolError("; ".join(failures))
