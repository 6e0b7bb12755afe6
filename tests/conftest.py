"""Fixtures for target tests, system tests and benchmarks."""
import fcntl
import itertools
import shutil
import signal
from pathlib import Path

import pytest

pytest.register_assert_rewrite("support")

# A shell that starts make in the background ignores SIGINT for it, and so for every tool that a test starts: one
# that a test stops as a user's Ctrl-C would then runs on to its end.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

from support import SOAKING
from support.aged_board import age
from support.fallback_board import FallbackBoard
from support.hs_bus import Bus
from support.lan import Lan
from support.virtual_board import VirtualBoard
from tovractl.hsbus import update


# Under make soak a sweep tries every case of its share, which takes far longer than the sample of make test.
SOAK_TIMEOUT = 3600


def pytest_collection_modifyitems(items):
    if SOAKING:
        for item in items:
            if item.get_closest_marker("soak"):
                item.add_marker(pytest.mark.timeout(SOAK_TIMEOUT))


@pytest.fixture
def new_board(tmp_path):
    """Makes boards, from the options of `tovractl board new`, and switches them off after the test."""
    boards = []
    numbers = itertools.count()

    def make(*options, **keywords) -> VirtualBoard:
        boards.append(VirtualBoard(tmp_path / f"board{next(numbers)}", *options, **keywords))
        return boards[-1]

    yield make
    for made in boards:
        made.switch_off()
        shutil.rmtree(made.folder)


@pytest.fixture
def board(new_board) -> VirtualBoard:
    return new_board()


@pytest.fixture(scope="session")
def aged_board_folder(tmp_path_factory, worker_id) -> tuple[Path, dict[str, bytes]]:
    """An enforced board whose flash0 has had every block written, and the files of the release that it holds, under
    the key store's key. It is made once for all the workers of a session, which share the folder above their own."""
    shared = tmp_path_factory.getbasetemp()
    shared = shared if worker_id == "master" else shared.parent
    folder = shared / "aged" / "board"
    with open(shared / "aged.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (shared / "aged" / "made").exists():
            shutil.rmtree(shared / "aged", ignore_errors=True)
            VirtualBoard(folder, "--security", "enforced")
            age(folder)
            (shared / "aged" / "made").touch()
    return folder, update.release_files(shared / "aged" / "in_service")


@pytest.fixture
def aged_board(aged_board_folder, new_board) -> VirtualBoard:
    """A copy of the aged board of the session. Its release's files are `aged_board.release`."""
    folder, release = aged_board_folder
    board = new_board(copy_of=folder)
    board.release = release
    return board


@pytest.fixture
def lan():
    """A network of the test's own: `lan.plug_in(board)` starts a board on it."""
    network = Lan()
    yield network
    network.close()


@pytest.fixture
def bus():
    """An HS bus of the test's own: `bus.start_host()` manages it, and `bus.plug_in(board)` starts a board on it."""
    hs_bus = Bus()
    yield hs_bus
    hs_bus.close()


@pytest.fixture
def fallback(new_board, bus):
    """Starts a board (a new one, if none is given) and connects to it in fallback mode: `fallback().route`."""

    def start(board=None, *options, **host_options) -> FallbackBoard:
        return FallbackBoard(bus, board or new_board("--security", "enforced"), *options, **host_options)

    return start
