"""Where the build leaves what the tools need."""
from pathlib import Path

from tovractl.errors import UsageError

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"


def built(relative: str) -> Path:
    path = BUILD / relative
    if not path.exists():
        raise UsageError(f"build/{relative} is missing: run make")
    return path
