"""Choosing where to cut the power, and what no cut may leave behind."""
import random
import re
from collections.abc import Collection

from support import SOAKING
from support.probe import Probe
from support.virtual_board import Run

FATAL_STOPS = ("[EXCEPTION]", "ABORT CALLED", "UNHANDLED")


def flash_operations(run: Run) -> int:
    """The operations of a run that has ended that `--cut-power-at` counts: programs and erases of the flash chips,
    and page writes of the EEPROM."""
    return sum(int(count) for count in re.findall(r"(\d+) (?:programs|erases|page writes)", " ".join(run.notes)))


def commit_operations(probe: Probe, run: Run) -> set[int]:
    """Those of the run's operations that the probe saw a volume commit make. It must have seen them all."""
    assert probe.flash_operations() == flash_operations(run)
    return probe.commit_operations()


def cuts(
    operations: int, *, sample: int, after: int = 0, most: int | None = None, commits: Collection[int] = ()
) -> list[int]:
    """Where to cut among the operations that follow the first `after`.

    A seeded sample, one of which lies in a commit if any does. Under `make soak` all of them or, where they are more
    than `most`, every operation of a commit and an even spread of the rest, up to `most` in all.
    """
    candidates = range(after + 1, operations + 1)
    committing = sorted(set(commits) & set(candidates))
    rest = sorted(set(candidates) - set(committing))
    if not SOAKING:
        chance = random.Random(1)
        picked = chance.sample(committing, min(1, len(committing), sample))
        return sorted(picked + chance.sample(rest, min(sample - len(picked), len(rest))))
    if most is None or len(candidates) <= most:
        return list(candidates)
    count = min(max(most - len(committing), 0), len(rest))
    spread = [rest[step * (len(rest) - 1) // max(count - 1, 1)] for step in range(count)]
    return sorted(committing + spread)


def coverage(tried: list[int], operations: int, *, after: int = 0, commits: Collection[int] = ()) -> str:
    """Says how the cuts were chosen, for a sweep's closing line."""
    candidates = operations - after
    committing = sum(after < number <= operations for number in commits)
    if not SOAKING:
        return f"{len(tried)} cuts of {candidates} operations, a seeded sample"
    if len(tried) == candidates:
        return f"{len(tried)} cuts of {candidates} operations, all of them"
    return (
        f"{len(tried)} cuts of {candidates} operations: all {committing} in commits, "
        f"and an even spread of {len(tried) - committing} of the other {candidates - committing}"
    )


def check_no_fatal_stop(run: Run):
    """The models had nothing to object to, and the image neither stopped on an error nor gave up."""
    assert not run.complaints
    assert not any(stop in run.console for stop in FATAL_STOPS)
