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


def preparation_cuts(probe: Probe, run: Run, at_start_up: int, spread: int, what: str):
    """The cuts of a sweep of the preparation of flash0 that a waiting board makes, from the probed run that ended when
    it was done: every commit, erase and program after an erase under `make soak`, and the sample otherwise, with an
    erase and the program after it among them. Answers them with the run's operations, commits and erases."""
    operations, commits, erases = flash_operations(run), commit_operations(probe, run), probe.erase_operations()
    erases = [number for number in erases if number > at_start_up]
    print(f"{what}: {operations - at_start_up} operations, {len(erases)} erases")
    assert erases
    sweep = cuts(operations, sample=3, after=at_start_up, beside=spread, commits=commits, erases=erases)
    assert set(erases) & set(sweep) and {number + 1 for number in erases} & set(sweep)
    return sweep, operations, commits, erases


def cuts(
    operations: int,
    *,
    sample: int,
    after: int = 0,
    most: int | None = None,
    beside: int | None = None,
    commits: Collection[int] = (),
    erases: Collection[int] = (),
) -> list[int]:
    """Where to cut among the operations that follow the first `after`.

    A seeded sample, one of which lies in a commit if any does, and, where the operations erase blocks, one at an erase
    and one at the program that follows an erase. Under `make soak` all of them or, where they are more than `most`,
    every operation of a commit, every erase and the program after it, and an even spread of the rest, up to `most` in
    all. Given `beside` in place of `most`, the spread is that many of the rest, however many the others are.
    """
    candidates = range(after + 1, operations + 1)
    groups = [set(commits), set(erases), {number + 1 for number in erases} - set(erases)]
    groups = [sorted(group & set(candidates)) for group in groups]
    rest = sorted(set(candidates).difference(*groups))
    if not SOAKING:
        chance = random.Random(1)
        picked = set(chance.sample(groups[0], min(1, len(groups[0]), sample)))
        for group in groups[1:]:
            if group and len(picked) < sample:
                picked.add(chance.choice(group))
        return sorted(picked | set(chance.sample(rest, min(sample - len(picked), len(rest)))))
    always = sorted(set().union(*groups))
    if beside is not None:
        count = min(beside, len(rest))
    elif most is None or len(candidates) <= most:
        return list(candidates)
    else:
        count = min(max(most - len(always), 0), len(rest))
    spread = [rest[step * (len(rest) - 1) // max(count - 1, 1)] for step in range(count)]
    return sorted(always + spread)


def coverage(
    tried: list[int], operations: int, *, after: int = 0, commits: Collection[int] = (), erases: Collection[int] = ()
) -> str:
    """Says how the cuts were chosen, for a sweep's closing line."""
    candidates = operations - after
    always = {number for number in commits if after < number <= operations}
    erasing = {number for number in erases if after < number <= operations}
    always |= erasing | {number + 1 for number in erasing if number < operations}
    kinds = "in commits, at erases and after them" if erasing else "in commits"
    if not SOAKING:
        return f"{len(tried)} cuts of {candidates} operations, a seeded sample"
    if len(tried) == candidates:
        return f"{len(tried)} cuts of {candidates} operations, all of them"
    return (
        f"{len(tried)} cuts of {candidates} operations: all {len(always)} {kinds}, "
        f"and an even spread of {len(tried) - len(always)} of the other {candidates - len(always)}"
    )


def second_cut(operations: int, *, seed: int, commits: Collection[int] = (), erases: Collection[int] = ()) -> int:
    """Where to cut a second time, in the recovery that follows a cut: a seeded choice of the recovery's own
    operations, every other time among its commits and erases, where it does any."""
    chance = random.Random(seed)
    marked = sorted({*commits, *erases, *(number + 1 for number in erases)} & set(range(1, operations + 1)))
    return chance.choice(marked if marked and seed % 2 == 0 else range(1, operations + 1))


def check_no_fatal_stop(run: Run):
    """The models had nothing to object to, and the image neither stopped on an error nor gave up."""
    assert not run.complaints
    assert not any(stop in run.console for stop in FATAL_STOPS)
