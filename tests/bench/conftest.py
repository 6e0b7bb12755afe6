"""Benchmarks record figures; the table and build/bench.json are made at the end. A missed target fails no test."""
import json

import pytest

from tovractl.paths import BUILD

FIGURES = {}


@pytest.fixture
def record():
    def add(name: str, value: float, *, target: float, unit: str, floor: float | None = None, remark: str = ""):
        """`target` is the most that `value` may be, in the same unit. A floor above its figure bounds nothing, and
        fails the test."""
        assert floor is None or value >= floor, f"{name}: the floor {floor} is above the figure {value}"
        FIGURES[name] = {"value": value, "target": target, "unit": unit, "floor": floor, "remark": remark}

    return add


def pytest_terminal_summary(terminalreporter):
    if not FIGURES:
        return
    write = terminalreporter.write_line
    write(f"{'figure':<18}{'value':>12}{'floor':>12}{'target':>12}")
    results = {}
    for name, figure in FIGURES.items():
        met = figure["value"] <= figure["target"]
        results[name] = {"value": figure["value"], "target": figure["target"], "met": met}
        numbers = "".join("-".rjust(12) if figure[key] is None else f"{figure[key]:12.7g}" for key in ("value", "floor", "target"))
        write(f"{name:<18}{numbers}  {figure['unit']:<8}{'met' if met else 'MISSED'}")
        for line in figure["remark"].splitlines():
            write(f"    {line}")
    (BUILD / "bench.json").write_text(json.dumps(results, indent=4) + "\n")
