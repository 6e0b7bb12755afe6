"""Choosing where to cut the power."""
import random
import re

from support import SOAKING
from support.virtual_board import Run


def flash_operations(run: Run) -> int:
    """The programs and erases of a run that has ended."""
    return sum(int(count) for count in re.findall(r"(\d+) (?:programs|erases)", " ".join(run.notes)))


def cuts(operations: int, *, sample: int, most: int | None = None) -> list[int]:
    """A seeded sample of the operations. Under `make soak` all of them, or an even spread of `most` of them."""
    if not SOAKING:
        return sorted(random.Random(1).sample(range(1, operations + 1), min(sample, operations)))
    count = min(most or operations, operations)
    return [1 + step * (operations - 1) // max(count - 1, 1) for step in range(count)]
