"""Fixtures for target tests, system tests and benchmarks."""
import itertools
import shutil
import signal

import pytest

pytest.register_assert_rewrite("support")

# A shell that starts make in the background ignores SIGINT for it, and so for every tool that a test starts: one
# that a test stops as a user's Ctrl-C would then runs on to its end.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

from support.fallback_board import FallbackBoard
from support.hs_bus import Bus
from support.lan import Lan
from support.virtual_board import VirtualBoard


@pytest.fixture
def new_board(tmp_path):
    """Makes boards, from the options of `tovractl board new`, and switches them off after the test."""
    boards = []
    numbers = itertools.count()

    def make(*options) -> VirtualBoard:
        boards.append(VirtualBoard(tmp_path / f"board{next(numbers)}", *options))
        return boards[-1]

    yield make
    for made in boards:
        made.switch_off()
        shutil.rmtree(made.folder)


@pytest.fixture
def board(new_board) -> VirtualBoard:
    return new_board()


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
