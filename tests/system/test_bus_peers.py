"""Peers of the HS bus that the tool does not make, written from docs/ alone, meet the main image in fallback mode: none
may keep a host out for longer than the listening stream's silence, and none may flood the board's log or write lines
of its own into it."""
import collections
import contextlib
import dataclasses
import re
import subprocess
import tempfile
import threading
from pathlib import Path
from typing import Callable

import pytest

from support.bus_peer import RECEIVER, SEND_INIT, SENDER, Peer, kermit_packet
from support.bus_relay import Relay
from support.fallback_board import bus_release, waiting_board
from support.virtual_board import MORE, PATIENCE, logged_drops
from tovractl.hsbus import connection, update
from tovractl.kermit.link import KermitLink
from tovractl.middleware import module_control
from tovractl.paths import ROOT
from tovractl.storage.client import StorageClient

HELLO = "Hello from the installed firmware"
WAITING = "Waiting for user firmwareupdate..."
JUNK = b"garbage-not-kermit"
BUFFERLESS = "frames lost for want of a receive buffer"
BUFFERLESS_MODEL = "HS-bus frames without a buffer "
# The listening stream's silence, counted in quarters, and the tool's next try after it.
MOST_SECONDS_SHUT_OUT = 25 + 5
# From the start of `tovractl install --bus` to the squatter's Send-Init: the command's own start, and the board's
# joining the bus that it hosts.
MOST_SECONDS_TO_THE_BUS = 5
FLOOD = 1000
# Between two frames of a flood. The host's switch loses what the board's link does not take at once, as a wire would,
# and a burst of a thousand frames would mostly be lost before the board saw it.
FLOOD_PACE = 0.002
# The lines of a whole fallback start and update beside those of drops: 117 to 142 were measured, and the middleware's
# store of recent lines holds 200, which a flood must not flush.
MOST_OTHER_LINES = 200
# A line is due a second after the last, five frames' wait: a board that writes none fails the checks of its lines.
MOST_FLUSHING_FRAMES = 25
# FIDs that nothing on this bus has.
NOBODY = range(900, 1000)
TAKEN_OVER = "in place of silent dstFid = {}"
RESTARTED = "S packet with sequence 0 in state"


@dataclasses.dataclass
class Scene:
    host: object
    node: object
    run: object
    # Through which the tool installs.
    tool: object
    stop: threading.Event = dataclasses.field(default_factory=threading.Event)
    squatter: Peer | None = None


def junk_every(seconds: float):
    def behave(scene: Scene):
        """Binds the listening stream with one Send-Init, then sends it junk in the acknowledgements' protocol."""
        scene.squatter = Peer(scene.host, scene.node)
        scene.squatter.bind()
        while not scene.stop.wait(seconds):
            scene.squatter.send(RECEIVER, JUNK)

    return behave


def resumes_after_a_takeover(scene: Scene):
    """Binds the listening stream, falls silent, and once a host has taken the stream over goes on with its transfer
    and starts it again, as a sender does that was only held up."""
    scene.squatter = Peer(scene.host, scene.node)
    scene.squatter.bind()
    scene.run.expect(TAKEN_OVER.format(scene.squatter.fid))
    while not scene.stop.wait(0.2):
        scene.squatter.send(SENDER, kermit_packet("F", 1, b"streamfile"))
        scene.squatter.send(SENDER, kermit_packet("S", 0, SEND_INIT), connect=True)


@dataclasses.dataclass(frozen=True)
class Flood:
    """`FLOOD` frames, one every `FLOOD_PACE`, each from `source` of the scene and its number."""

    source: Callable[[Scene, int], int]
    protocol: int
    payload: bytes
    length: int | None = None
    # Frames sent halfway through while the emulator is held up, as a busy machine may hold it: more than the board's
    # link has buffers for, and fewer than the host's socket holds.
    held_up_for: int = 0

    def one(self, scene: Scene, number: int):
        Peer(scene.host, scene.node, self.source(scene, number)).send(self.protocol, self.payload, length=self.length)

    def __call__(self, scene: Scene):
        """Once the tool has its route, so that the frames of its FID reach the streams that it has."""
        scene.run.expect(f"CONNECTED to dstFid = {scene.tool.fid}")
        pace = threading.Event()
        with contextlib.ExitStack() as hold:
            for number in range(FLOOD):
                if self.held_up_for and number == FLOOD // 2:
                    hold.enter_context(scene.run.held_up())
                elif number == FLOOD // 2 + self.held_up_for:
                    hold.close()
                self.one(scene, number)
                pace.wait(FLOOD_PACE)


def nobody(_: Scene, number: int) -> int:
    return NOBODY[number % len(NOBODY)]


def the_tool(scene: Scene, _: int) -> int:
    return scene.tool.fid


@dataclasses.dataclass(frozen=True)
class Behaviour:
    behave: Callable[[Scene], None]
    # The line on which the board reports the frames of the peer that it drops.
    dropped: str | None = None
    takes_the_stream: bool = False


BEHAVIOURS = {
    "junk every 1 s": Behaviour(junk_every(1), takes_the_stream=True),
    "junk every 10 s": Behaviour(junk_every(10), takes_the_stream=True),
    "junk every 19 s": Behaviour(junk_every(19), takes_the_stream=True),
    "resumes after a takeover": Behaviour(resumes_after_a_takeover, "onRead() dropped packet: ", True),
    "a flood of Send-Inits of FIDs that no stream has": Behaviour(
        Flood(nobody, SENDER, kermit_packet("S", 0, SEND_INIT)), "onRead() dropped packet: "),
    "a flood of Send-Inits of FIDs that no stream has, 150 of them while the board is held up": Behaviour(
        Flood(nobody, SENDER, kermit_packet("S", 0, SEND_INIT), held_up_for=150), "onRead() dropped packet: "),
    "a flood of frames longer than their length": Behaviour(
        Flood(the_tool, SENDER, b"\x01" + b"x" * 40, length=8), "storeBuffer expected packet oriented ILink"),
    "a flood of frames shorter than their length": Behaviour(
        Flood(the_tool, SENDER, b"\x01short", length=100), "storeBuffer malformed l3Length"),
    "a flood of frames of a protocol that the stream does not speak": Behaviour(
        Flood(the_tool, 11, JUNK), "AsyncHsBusStream::storeBuffer dropped packet"),
}


def install_beside(scene: Scene, behaviour: Behaviour, files: dict):
    """The tool installs through another FID of the same host, with its own patience, while the peer behaves."""
    peer = threading.Thread(target=behaviour.behave, args=(scene,))
    peer.start()
    try:
        ends = module_control.Endpoint(scene.host.uid, scene.tool.fid), module_control.Endpoint(
            scene.node.uid, scene.node.fids[0])
        route = module_control.connect(KermitLink(connection.KermitFrames(scene.tool, scene.node)), *ends,
                                       module_control.DEFAULT_BOARD_CHANNELS)
        update.install(StorageClient(route), files)
    finally:
        scene.stop.set()
        peer.join()


def flush(scene: Scene, flood: Flood, dropped: str) -> int:
    """The count of the last drops stands on the line of a later one: sends one more frame of the flood until a line
    comes that counts it. Answers the frames sent."""

    def counting_lines() -> int:
        """Those whole, so that the board is not switched off while its count still comes out."""
        return sum(1 for line in scene.run.console.splitlines() if dropped in line and (more := MORE.search(line))
                   and not more[3])

    before = counting_lines()
    for sent in range(MOST_FLUSHING_FRAMES):
        if scene.host.wait_until(lambda: counting_lines() > before, 0.2):
            return sent
        flood.one(scene, sent)
    return MOST_FLUSHING_FRAMES


def check_the_log(run, behaviour: str, seconds: float, sent: int | None = None):
    """Of a board that the host got into beside the peer of the row, and that was then switched off: `seconds` of
    board time with the peer, which sent `sent` frames of a flood."""
    row = BEHAVIOURS[behaviour]
    assert "UNHANDLED" not in run.console and not run.complaints
    # The host's first Send-Init meets a receiver that knows nothing of the squatter's transfer.
    assert RESTARTED not in run.console

    lines, counted = logged_drops(run.console, row.dropped) if row.dropped else (0, 0)
    others = len(run.console.splitlines()) - lines
    print(f"{behaviour}: {lines} lines of drops counted {counted} in {seconds:.1f} s of board time, {others} others")
    # Each stream that drops reports on its own.
    lines_of = collections.defaultdict(list)
    for line in run.console.splitlines():
        if row.dropped and row.dropped in line:
            lines_of[re.search(r"\] ([^:\]]+): ", line)[1]].append(line)
    for writer, its_lines in lines_of.items():
        closing = [line for line in its_lines if (more := MORE.search(line)) and more[3]]
        # One a second, and the last of the writer's report if its stream closed.
        assert len(its_lines) - len(closing) <= seconds + 1 and len(closing) <= 1, writer
    assert others <= MOST_OTHER_LINES
    # The board's link drops what comes while all its buffers are full, as when the emulator is kept from running
    # for a moment on a busy machine; it flags that, and the model counts the frames.
    (lost,) = (int(note.rsplit(" ", 1)[1]) for note in run.notes if note.startswith(BUFFERLESS_MODEL))
    assert (lost > 0) == (BUFFERLESS in run.console), lost
    assert lost > 0 or not (isinstance(row.behave, Flood) and row.behave.held_up_for)
    if sent is not None:
        # Every frame sent reaches the board, whose host's switch the flood's pace never fills, and the board counts
        # each that it drops, those of a stream that closed in the meantime too.
        print(f"{behaviour}: {sent} frames sent, {lost} lost for want of a buffer")
        assert sent - lost <= counted <= sent
        # Of a flood, every line of a writer after its first stands for the drops of the second before it, and its
        # count is never what the line's room cuts, however much of the frame the line tells.
        for writer, its_lines in lines_of.items():
            for line in its_lines[1:]:
                assert MORE.search(line), (writer, line)


def shut_out_seconds(run, squatter: int) -> float:
    """How long, in board time, the squatter held the listening stream before a host took it over."""
    return run.time_of(TAKEN_OVER.format(squatter)) - run.time_of(f"CONNECTED to dstFid = {squatter}")


@pytest.mark.parametrize("behaviour", BEHAVIOURS)
def test_no_peer_on_the_bus_keeps_a_host_out_or_floods_the_log(new_board, bus, tmp_path, behaviour):
    row = BEHAVIOURS[behaviour]
    board, host, run, node = waiting_board(new_board, bus)
    scene = Scene(host, node, run, host.open_endpoint())
    files = bus_release(tmp_path / "release")
    start = run.timeline[-1].seconds
    install_beside(scene, row, files)

    sent = FLOOD if isinstance(row.behave, Flood) else None
    if sent is not None:
        sent += flush(scene, row.behave, row.dropped)
    run.stop()
    if row.takes_the_stream:
        shut_out = shut_out_seconds(run, scene.squatter.fid)
        print(f"{behaviour}: the host was shut out for {shut_out:.1f} s of board time")
        assert shut_out <= MOST_SECONDS_SHUT_OUT
    check_the_log(run, behaviour, run.timeline[-1].seconds - start, sent)
    board.run(until=HELLO)


@pytest.mark.parametrize("behaviour", [name for name, row in BEHAVIOURS.items() if row.takes_the_stream])
def test_no_squatter_keeps_the_install_command_out(new_board, tmp_path, behaviour):
    """The tool is `tovractl install --bus` as a user runs it, and so the host of the bus; the squatter reaches the
    board through a relay on the board's link, and takes the listening stream before the command's first Send-Init."""
    row = BEHAVIOURS[behaviour]
    board = new_board("--security", "enforced")
    bus_release(tmp_path / "release")
    # Not under pytest's folder, whose path may be longer than a socket's can be.
    with tempfile.TemporaryDirectory() as folder:
        host_path, relay_path = Path(folder) / "bus", Path(folder) / "relay"
        run = board.start("--bus", relay_path)
        run.expect(WAITING)
        start = run.timeline[-1].seconds
        command = subprocess.Popen([ROOT / "tovractl", "install", tmp_path / "release", "--bus", host_path],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        with contextlib.ExitStack() as cleanup:
            # A command that has ended is not touched.
            cleanup.callback(command.wait)
            cleanup.callback(command.kill)
            relay = Relay(host_path, relay_path)
            cleanup.callback(relay.close)
            scene = Scene(relay, relay.wait_for_board(PATIENCE), run, tool=None)
            peer = threading.Thread(target=row.behave, args=(scene,))
            peer.start()
            cleanup.callback(peer.join)
            cleanup.callback(scene.stop.set)
            output, errors = command.communicate(timeout=PATIENCE)
    run.stop()
    assert command.returncode == 0, output + errors
    assert "is good" in output
    squatter = scene.squatter.fid
    shut_out = shut_out_seconds(run, squatter)
    accepted = run.time_of(TAKEN_OVER.format(squatter)) - start
    print(f"{behaviour}: the command was shut out for {shut_out:.1f} s of board time, and its first transfer was "
          f"accepted {accepted:.1f} s after it started; the relay carried {relay.carried}")
    assert shut_out <= MOST_SECONDS_SHUT_OUT
    assert accepted <= MOST_SECONDS_SHUT_OUT + MOST_SECONDS_TO_THE_BUS
    check_the_log(run, behaviour, run.timeline[-1].seconds - start)
    board.run(until=HELLO)
