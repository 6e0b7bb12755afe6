"""Looks into an unmodified image with gdb, while it runs: at its stacks, its heap and its busy time."""
import collections
import json
import os
import signal
import socket
import subprocess
import tempfile
from pathlib import Path

from tovractl.paths import built

MOST_STACK_USE = 0.8
# The allocator gives an allocation the whole of a free chunk whose rest would be too small to keep: 8 bytes at most.
PLACEMENT = 8


class Probe:
    """Start the board with `options`. Heap, packets and times are taken at each call of the functions in `states`.
    From the first on, the calls of those in `counts` are counted. Stacks are measured whenever a task ends, and at the end.
    With `commits`, the flash and EEPROM operations are counted, and those that the flash volumes' commits made are
    noted, as are the block erases and the page writes of the EEPROM. With `chunks`, each state also lists the heap's
    chunks in use, but the log ring's.
    """

    def __init__(self, image="main", *, states=(), counts=(), commits=False, chunks=False, prefix=()):
        with socket.create_server(("127.0.0.1", 0)) as unused:
            port = unused.getsockname()[1]
        self.options = ["--gdb", port]
        self._output = tempfile.TemporaryFile("w+")
        plan = {"PROBE": json.dumps({"port": port, "states": states, "counts": counts, "commits": commits,
                                      "chunks": chunks})}
        script = Path(__file__).with_name("probe_script.py")
        command = [*prefix, "gdb-multiarch", "-batch", "-nx", built(f"images/tovra_{image}.elf"), "-x", script]
        self._gdb = subprocess.Popen(command, env=os.environ | plan, stdin=subprocess.DEVNULL, stdout=self._output, stderr=self._output)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._gdb.send_signal(signal.SIGINT)
        self._gdb.wait()
        self._output.seek(0)
        lines = self._output.read().splitlines()
        print(*(line for line in lines if not line.startswith("probe ")), sep="\n")
        self.seen = [json.loads(line.removeprefix("probe ")) for line in lines if line.startswith("probe ")]

    def states(self) -> list[dict]:
        return [fact for fact in self.seen if fact["kind"] == "state"]

    def calls(self) -> int:
        return sum(fact["kind"] == "call" for fact in self.seen)

    def flash_operations(self) -> int:
        (count,) = (fact["count"] for fact in self.seen if fact["kind"] == "operations")
        return count

    def erase_operations(self) -> list[int]:
        """The numbers, from 1, of the operations that were block erases of a flash chip."""
        return [fact["number"] for fact in self.seen if fact["kind"] == "erase"]

    def eeprom_operations(self) -> list[int]:
        """The numbers, from 1, of the operations that were page writes of the EEPROM."""
        return [fact["number"] for fact in self.seen if fact["kind"] == "eeprom"]

    def commit_operations(self) -> set[int]:
        """The numbers, from 1, of the program and erase operations that were part of a commit."""
        spans = (fact for fact in self.seen if fact["kind"] == "commit")
        return {number for span in spans for number in range(span["first"], span["last"] + 1)}

    def check_stacks(self, *expected_tasks: str):
        """Prints each task's peak. Those tasks must have been seen, and none may have come near its stack's end."""
        stacks = sorted((fact for fact in self.seen if fact["kind"] == "stack"), key=lambda stack: stack["used"])
        peaks = {stack["name"]: stack for stack in stacks}
        for name, peak in peaks.items():
            print(f"stack of {name}: {peak['used']} of {peak['size']} bytes")
        assert peaks.keys() >= {"Main Task", *expected_tasks}
        assert all(peak["used"] <= MOST_STACK_USE * peak["size"] for peak in peaks.values())


def heap_growth(before: dict, after: dict) -> int:
    """The bytes of heap, but the log ring's, that the state `after` holds beyond `before`, both taken with `chunks`.
    Of the chunks that only one of them holds, one that came and one that went count as the same allocation, made
    again elsewhere, where their sizes differ by `PLACEMENT` at most."""
    kept = {tuple(chunk) for chunk in before["chunks"]} & {tuple(chunk) for chunk in after["chunks"]}
    gone = collections.Counter(size for address, size in before["chunks"] if (address, size) not in kept)
    new = collections.Counter(size for address, size in after["chunks"] if (address, size) not in kept)
    same = gone & new
    gone, new = gone - same, new - same
    for size in sorted(new):
        for other in (size - PLACEMENT, size + PLACEMENT):
            pairs = min(new[size], gone[other])
            new[size] -= pairs
            gone[other] -= pairs
    return sum(size * count for size, count in new.items()) - sum(size * count for size, count in gone.items())
