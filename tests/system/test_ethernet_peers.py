"""Peers of the recovery image's request server that our tool does not make, written from docs/ethernet-update.md alone,
against a real `tovractl install --ethernet`."""
import os
import subprocess
import sys
import time

import pytest

from support.recovery import HELLO, hello, served_address
from support.virtual_board import PATIENCE, logged_drops, torn_lines
from tovractl.paths import ROOT

PORT = 2020
ESTABLISHED = "ludrin session was established"
GAVE_WAY = "ludrin client that had nothing answered gives way to the next"
ACCEPTED = "server accepted the client connection request"
NO_REPLY_TAKEN = "ludrin client took no reply in 60 s, closing the connection"

# A request with an id of 7 and no items, as docs/ethernet-update.md lays it out: a u32 length, then the FlatBuffers
# root offset, the vtable (its size, the table's size, the offsets of `id` and `items`), the table and the empty vector.
EMPTY_REQUEST = bytes.fromhex("1c000000" "0c000000" "08000c000400" "0800" "08000000" "07000000" "04000000" "00000000")

_PRELUDE = f"""
import socket, struct, sys, time
address = sys.argv[1]
request = bytes.fromhex("{EMPTY_REQUEST.hex()}")

def connected(**options):
    connection = socket.socket()
    for option, value in options.items():
        connection.setsockopt(socket.SOL_SOCKET, getattr(socket, option), value)
    connection.connect((address, {PORT}))
    return connection

def answer(connection):
    (length,) = struct.unpack("<I", connection.recv(4, socket.MSG_WAITALL))
    return connection.recv(length, socket.MSG_WAITALL)
"""

# Connects, says nothing, and connects again the moment it is hung up.
SQUATTER = """
while True:
    try:
        with connected() as connection:
            print("connected", flush=True)
            while connection.recv(1):
                pass
    except OSError:
        time.sleep(0.01)
"""

# Asks every 2 s, three times, then leaves.
ANSWERED = """
with connected() as connection:
    for _ in range(3):
        connection.sendall(request)
        assert answer(connection)
        print("answered", flush=True)
        time.sleep(2)
"""

# Is answered once, then sends requests and never reads their replies, with a small window.
ZERO_WINDOW = """
with connected(SO_RCVBUF=2048) as connection:
    connection.sendall(request)
    assert answer(connection)
    print("answered", flush=True)
    try:
        connection.sendall(request * 20000)
        connection.recv(1)
        time.sleep(3600)
    except OSError:
        pass
"""


def peer(lan, program: str, address: str) -> subprocess.Popen:
    return lan.spawn(sys.executable, "-c", _PRELUDE + program, address, stdout=subprocess.PIPE)


def said(process: subprocess.Popen, line: str):
    assert process.stdout.readline().strip() == line


CASES = {
    # name: (the peers that are there before the tool, those that come once the tool is served)
    "a squatter, before the tool": ([SQUATTER], []),
    "a squatter, once the tool is served": ([], [SQUATTER]),
    "two squatters": ([SQUATTER, SQUATTER], []),
    "an answered client, then a squatter": ([ANSWERED, SQUATTER], []),
    "a client that stops reading": ([ZERO_WINDOW], []),
}


@pytest.mark.parametrize("before, after", CASES.values(), ids=CASES.keys())
def test_a_peer_that_only_connects_or_stops_reading_keeps_no_tool_out(new_board, lan, tmp_path, before, after):
    # With no release to boot it waits for a client at every start: no host could mend it while a peer kept it.
    board = new_board("--security", "enforced")
    folder = hello(os.urandom(20_000)).write(tmp_path / "release")
    run = lan.plug_in(board, image="recovery")
    address = served_address(lan, run)
    peers = []
    for program in before:
        peers.append(peer(lan, program, address))
        said(peers[-1], "answered" if program in (ANSWERED, ZERO_WINDOW) else "connected")
    tool = lan.spawn(ROOT / "tovractl", "install", folder, "--ethernet", address, stdout=subprocess.PIPE)
    assert tool.stdout.readline().startswith("waiting")
    asked = time.monotonic()
    assert tool.stdout.readline().startswith(f"{address} the release takes")
    assert tool.stdout.readline().startswith(f"{address} removes its release")
    held = time.monotonic() - asked
    for program in after:
        peers.append(peer(lan, program, address))
        said(peers[-1], "connected")
    assert tool.wait(PATIENCE) == 0
    run.stop()
    for process in peers:
        process.terminate()
    assert "is good" in tool.stdout.read()
    if ANSWERED in before:
        said(peers[0], "answered")
        said(peers[0], "answered")
    if ZERO_WINDOW in before:
        assert NO_REPLY_TAKEN in run.console
    assert not torn_lines(run.console)
    # A peer's connections, at whatever rate, make a line a second at most of each kind.
    seconds = run.timeline[-1].seconds
    accepted, gave_way = (logged_drops(run.console, text) for text in (ACCEPTED, GAVE_WAY))
    assert accepted[0] <= seconds + 1 and gave_way[0] <= seconds + 1
    print(f"the tool held the board {held:.1f} s after it began; {accepted[1]} connections accepted in "
          f"{accepted[0]} lines, {gave_way[1]} gave way in {gave_way[0]}, {run.console.count(chr(10))} console lines "
          f"in {seconds:.1f} s")
    assert board.run(image="recovery", until=HELLO)
