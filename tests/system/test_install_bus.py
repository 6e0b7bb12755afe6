"""The main image takes a release over the HS bus."""
import collections
import contextlib
import dataclasses
import re
import shutil
import signal
import struct
import subprocess

import pytest

from support import NO_ATTEMPTS_LEFT, SOAKING
from support.aged_board import PREPARED, SECOND_CUT_EVERY, SWEEP_SHARES, SWEEP_SPREAD_CUTS, block_kinds
from support.bus_peer import kermit_packet
from support.fallback_board import bus_release, waiting_board
from support.flash0_room import FLASH0_ROOM, flash0_share, flash0_share_of
from support.flash_reader import corrupt_flash0, parts_left, volume_files
from support.key_store import KEY_STORE, damage_header
from support.power_cuts import (
    check_no_fatal_stop,
    commit_operations,
    coverage,
    cuts,
    flash_operations,
    preparation_cuts,
    second_cut,
)
from support.probe import Probe, heap_growth
from support.virtual_board import PATIENCE, Run, logged_drops, torn_lines, tovractl
from tovractl.errors import ToolError
from tovractl.hsbus import connection, update
from tovractl.hsbus.faults import Noise
from tovractl.kermit.link import FROM_RECEIVER, FROM_SENDER, KermitLink
from tovractl.kermit.packet import Packet
from tovractl.middleware import messages, module_control
from tovractl.middleware.route import ANNOUNCEMENT_CHANNEL, MasterRoute
from tovractl.paths import ROOT, built
from tovractl.security.certificates import Identity
from tovractl.security.release import STEM, Release
from tovractl.security.secrets_folder import Secrets
from tovractl.storage.client import StorageClient

HELLO = "Hello from the installed firmware"
WAITING = "Waiting for user firmwareupdate..."
TIMED_OUT = "Waiting for user firmwareupdate Timeout!"
LISTENING = "setupListenStream: Creating stream"
FOLLOWING = "Creating Follower stream"
FALLBACK_TASKS = ("mimReactor", "StorageHandlerService1 Worker Th", "SyslogService")
# All of them would take half an hour on four workers.
BUS_MOST_CUTS = 400
# The log ring of 500 lines is full after about 16 of these updates, and holds none of the start-up's after about 34.
UPDATES_IN_A_ROW = 100 if SOAKING else 40
# Of the whole logic of the board's chip.
LOGIC_BITSTREAM_SIZE = 4_045_564


WITHDRAWN = "it holds no release now, nor any part of the new one, and waits in fallback mode for one"


def room_line(files: dict[str, bytes], kept: int) -> str:
    """What the tool says of the room before it removes anything, when the board lists files of that many bytes."""
    return (
        f"the release takes {flash0_share_of(files)} bytes of flash0 and the files that the board lists there "
        f"besides it take {kept}, of the {FLASH0_ROOM} that an empty flash0 holds; what else the board keeps there, "
        "the bus cannot see, so it may yet refuse a file as too large: then it holds no release, nor any part of the "
        "new one\n"
    )


def expect_release(board, files):
    assert {name: board.get(f"/flash0/{name}") for name in files} == files
    return board.run(until=HELLO)


def test_three_boards_without_firmware_are_given_a_release_at_once_and_boot_it(new_board, bus, tmp_path):
    boards = [new_board("--security", "enforced") for _ in range(3)]
    files = bus_release(tmp_path / "release", bitstream_size=20_000)
    runs = [bus.plug_in(board) for board in boards]
    assert tovractl("install", tmp_path / "release", "--bus", bus.path, "--boards", 3).stdout.count("is good") == 3
    for board, run in zip(boards, runs):
        run.expect("software update ongoing stop timer")
        run.stop()
        assert not run.complaints
        assert not torn_lines(run.console)
        assert "Upgrading security mode to enforced" in expect_release(board, files).console


def test_a_board_whose_flash0_had_to_be_repaired_takes_a_release_and_boots_it(new_board, fallback, tmp_path):
    board = new_board("--security", "enforced")
    corrupt_flash0(board.folder)
    device = fallback(board)
    files = bus_release(tmp_path / "release")
    update.install(StorageClient(device.route), files)
    device.switch_off()
    assert device.run.console.count("Starting to erase flash0!") == 1
    assert device.run.console.count("Security files restored succesfully!") == 1
    expect_release(board, files)


def test_the_fallback_mends_a_damaged_key_store_and_the_release_under_its_key_boots_again(new_board, fallback, tmp_path):
    board = new_board("--security", "enforced")
    bus_release(tmp_path / "release", key="store")
    tovractl("board", "put", board.folder, tmp_path / "release", "/flash0")
    store = damage_header(board)
    device = fallback(board)
    device.switch_off()
    assert "Security files restored succesfully!" in device.run.console
    assert board.get(KEY_STORE) == store
    board.run(until=HELLO)


# Ways in which flash0 can have lost its key store without room to make one again.
NO_ROOM_FOR_A_KEY_STORE = {
    "full of the old release": lambda board: board.fill("/flash0/old{}.bin"),
    "a file in the way": lambda board: board.put("/flash0/keystore", b"in the way"),
}


@pytest.mark.parametrize("no_room", NO_ROOM_FOR_A_KEY_STORE)
def test_a_key_store_that_cannot_be_restored_leaves_the_fallback_mode_to_a_host(new_board, fallback, tmp_path, no_room):
    board = new_board("--security", "enforced")
    board.forget_flash0()
    bus_release(tmp_path / "old", seed=1)
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    NO_ROOM_FOR_A_KEY_STORE[no_room](board)
    device = fallback(board)
    files = bus_release(tmp_path / "new", seed=2)
    update.install(StorageClient(device.route), files)
    device.switch_off()
    assert "CalMkdir failed while trying to create /flash0/keystore" in device.run.console
    assert "UNHANDLED" not in device.run.console and not device.run.complaints
    expect_release(board, files)


def test_a_release_that_the_board_could_not_store_is_refused_before_anything_is_erased(bus, tmp_path):
    tovractl("release", "new", tmp_path / "release", "--firmware", built("images/hello.bin"))
    assert "one bitstream" in tovractl("install", tmp_path / "release", "--bus", bus.path, status=2).stderr


def test_a_file_larger_than_the_board_takes_is_refused_before_anything_is_erased(bus, tmp_path):
    release = tmp_path / "release"
    made = Release().add_firmware(built("images/hello.bin").read_bytes(), 0x100000)
    made.add_bitstream(bytes(update.LARGEST_FILE + 1)).sign(Secrets().root()).write(release)
    size = (release / "logic.tbit").stat().st_size
    result = tovractl("install", release, "--bus", bus.path, status=2)
    assert result.stderr == (
        f"tovractl: logic.tbit has {size} bytes, more than the 16777216 that a board takes in one file, "
        "so nothing was sent\n"
    )
    assert not bus.path.exists()


def unsigned(release):
    (release / f"{STEM}.sig").unlink()


def changed_logic(release):
    (release / "logic.tbit").write_bytes(b"other logic")


def foreign(release):
    made = Release().add_firmware(b"code", 0x100000).add_bitstream(b"logic")
    made.sign(Identity.self_signed("another root")).write(release)


# `serve` checks as `install` does, since a board that boots from the network has only what it is sent.
ROADS = {"install": ("install {release} --bus {bus}", "so nothing was sent"), "serve": ("serve {release} --port 0", "so it is not served")}


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize(
    "damage, reason",
    [
        (unsigned, f"it has no {STEM}.sig"),
        (changed_logic, "logic.tbit is not the file that the manifest names"),
        (foreign, "its signer's certificate does not lead to the root of the secrets folder"),
    ],
)
def test_a_release_that_the_board_would_not_start_is_refused_before_anything_is_sent(bus, lan, tmp_path, damage, reason,
                                                                                     road):
    release = tmp_path / "release"
    bus_release(release)
    damage(release)
    command, outcome = ROADS[road]
    result = tovractl(*command.format(release=release, bus=bus.path).split(), status=2, prefix=lan.prefix)
    assert result.stderr == f"tovractl: {release} would not start on a board, {outcome}: {reason}\n"
    assert result.stdout == "" and not bus.path.exists()


# Which files are sent is read from the manifest as the board reads it: a reading where the last of two members wins
# would find firmware where the board finds none.
TWICE = {
    "install --bus": ("install {release} --bus {bus}", "{release}/{STEM}.mf is refused: {why}"),
    "install --ethernet": (
        "install {release} --ethernet 127.0.0.1 --timeout 1",
        "{release} would not start on a board, so nothing was sent: {STEM}.mf is refused: {why}",
    ),
    "serve": ("serve {release} --port 0", "{release}/{STEM}.mf is refused: {why}"),
}


@pytest.mark.parametrize("road", TWICE)
def test_a_manifest_with_its_components_twice_is_refused_for_the_boards_reason_on_every_road(bus, lan, tmp_path, road):
    release = tmp_path / "release"
    bus_release(release)
    manifest = release / f"{STEM}.mf"
    manifest.write_text(manifest.read_text().replace('"components":', '"components": [], "components":', 1))
    command, line = TWICE[road]
    result = tovractl(*command.format(release=release, bus=bus.path).split(), status=2, prefix=lan.prefix)
    why = "the manifest has the member 'components' twice"
    assert result.stderr == "tovractl: " + line.format(release=release, STEM=STEM, why=why) + "\n"
    assert result.stdout == "" and not bus.path.exists()


def test_a_release_under_the_key_stores_key_is_sent_with_the_assumption_said(bus, lan, tmp_path):
    release = tmp_path / "release"
    bus_release(release, key="store")
    assumed = (
        f"tovractl: {release} is encrypted with the key of a key store: assumed that the board has one, as a board "
        "made with --security has"
    )
    result = tovractl("install", release, "--bus", bus.path, "--timeout", 0.1, status=1)
    assert result.stderr.splitlines()[0] == assumed
    server = lan.spawn(ROOT / "tovractl", "serve", release, "--port", 0, stderr=subprocess.PIPE)
    try:
        assert server.stderr.readline().rstrip("\n") == assumed
    finally:
        server.terminate()
        server.wait()


def test_a_stopped_update_ends_before_the_next_chunk_and_says_what_the_board_holds(new_board, bus, tmp_path):
    board = new_board("--security", "enforced")
    release = tmp_path / "release"
    files = bus_release(release, bitstream_size=2_000_000)
    run = bus.plug_in(board)
    command = [ROOT / "tovractl", "install", release, "--bus", bus.path]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as tool:
        assert tool.stdout.readline() == "waiting for boards in fallback mode\n"
        node, room = tool.stdout.readline().split(" ", 1)
        assert room == room_line(files, 0)
        assert tool.stdout.readline().startswith(f"{node} has removed any release that it held, and takes ")
        # Within the last and largest file, so that all the others and part of it are on flash0.
        for _ in files:
            run.expect("OpenFileForWrite")
        tool.send_signal(signal.SIGINT)
        shown, complaint = tool.communicate(timeout=PATIENCE)
    assert tool.returncode == 130 and shown == ""
    assert complaint == (
        f"tovractl: stopped: {node}: {WITHDRAWN}: run 'tovractl install {release} --bus {bus.path}' to update it\n"
    )
    run.stop()
    assert parts_left(board.folder, files) == []


def test_a_release_too_large_for_flash0_is_reported_as_such_with_what_the_board_holds(new_board, bus, tmp_path):
    board = new_board("--security", "enforced")
    bus_release(tmp_path / "old", seed=1)
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    # What the update leaves alone takes the rest, so that the old release's room is all that the new one has.
    board.fill("/flash0/kept/{}")
    files = bus_release(tmp_path / "release", bitstream_size=100_000)
    run = bus.plug_in(board)
    result = tovractl("install", tmp_path / "release", "--bus", bus.path, status=1)
    run.stop()
    (node,) = (line.split(" ", 1)[0] for line in result.stdout.splitlines() if "has removed any release that it held" in line)
    # Before anything was removed, the tool said what it knew and what it could not see.
    assert result.stdout.splitlines()[1:3] == [f"{node} {room_line(files, 0)}".rstrip("\n"),
                                                f"{node} has removed any release that it held, and takes {sum(map(len, files.values()))} bytes"]
    assert result.stderr == (
        f"tovractl: the update of {node} failed: logic.tbit: the release does not fit on the board's flash0 "
        f"(LACK_MEMORY_FOR_FILE); {WITHDRAWN}\n"
    )
    # The board knew from the size that the open announced, before any of the file was sent; the manifest before it
    # is gone again, and all of the room is there for the next install.
    assert "Write File Open: lack of memory." in run.console
    assert parts_left(board.folder, files) == []
    # What the line says the board holds is what it starts with.
    run = board.start()
    assert run.expect(HELLO, WAITING) == WAITING
    run.stop()


def test_a_release_that_cannot_fit_beside_the_files_that_the_board_lists_is_refused_before_anything_is_removed(
    new_board, bus, tmp_path
):
    board = new_board("--security", "enforced")
    old = bus_release(tmp_path / "old", seed=1)
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    # Data that an update leaves alone, and that a listing shows.
    board.fill("/flash0/nodes/1/data/{}")
    kept = flash0_share_of({path: data for path, data in volume_files(board.folder).items() if "/data/" in path})
    files = bus_release(tmp_path / "release", bitstream_size=100_000)
    run = bus.plug_in(board)
    result = tovractl("install", tmp_path / "release", "--bus", bus.path, status=1)
    run.stop()
    (node,) = re.findall(r"the update of (\S+) failed", result.stderr)
    assert result.stderr == (
        f"tovractl: the update of {node} failed: the release takes {flash0_share_of(files)} bytes of flash0 and the "
        f"files that the board lists there besides it take {kept}, more than the {FLASH0_ROOM} that an empty flash0 holds, "
        "so nothing was removed; it holds what it held before\n"
    )
    assert "Erasing FPI" not in run.console
    assert {name: board.get(f"/flash0/{name}") for name in old} == old


class Saboteur:
    """Besides the noise, it loses acknowledgements of B and makes transfers start again, both ways."""

    def __init__(self):
        self.done = collections.Counter()
        self._noise = Noise(seed=1, loss=0.005, duplication=0.02, corruption=0.01)
        self._last_sent = {}

    def __call__(self, frame, to_board):
        packet = Packet.decode(frame.payload) if frame.protocol in (FROM_SENDER, FROM_RECEIVER) else None
        if packet and frame.protocol == FROM_SENDER:
            is_new = self._last_sent.get(to_board) != packet.kind
            self._last_sent[to_board] = packet.kind
            if is_new and packet.kind == "Z" and self._strikes("restart", to_board):
                # The receiver forgets the transfer without the sender's knowledge.
                return [dataclasses.replace(frame, payload=Packet("E", 0, b"forget it").encode())]
        elif packet and self._last_sent.get(not to_board) == "B" and self._strikes("lost ack", to_board):
            return []
        return self._noise(frame, to_board)

    def _strikes(self, *trick) -> bool:
        """Every seventh time."""
        self.done[trick] += 1
        return self.done[trick] % 7 == 2


def test_a_release_that_no_flash0_holds_is_refused_before_anything_is_erased_and_the_board_boots_its_own(
    new_board, bus, tmp_path
):
    board = new_board("--security", "enforced")
    files = bus_release(tmp_path / "old", seed=1)
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    release = tmp_path / "release"
    bus_release(release, bitstream_size=FLASH0_ROOM)
    run = bus.plug_in(board, "--clock", "warp")
    run.expect(WAITING)
    result = tovractl("install", release, "--bus", bus.path, status=2)
    assert result.stdout == "" and result.stderr == (
        f"tovractl: {release} takes {flash0_share(release)} bytes of flash0, more than the {FLASH0_ROOM} that an "
        "empty one holds, so nothing was sent\n"
    )
    # Left alone, fallback mode ends and the release on flash starts.
    run.expect(HELLO)
    run.stop()
    assert {name: board.get(f"/flash0/{name}") for name in files} == files


def test_a_release_arrives_whole_over_a_bad_bus(fallback, tmp_path):
    saboteur = Saboteur()
    device = fallback(faults=saboteur)
    files = bus_release(tmp_path / "release", bitstream_size=20_000)
    # The storage handler refuses a chunk that is missing, repeated or out of order.
    update.install(StorageClient(device.route), files)
    device.switch_off()
    assert len(saboteur.done) == 4 and min(saboteur.done.values()) > 7
    assert "out of sync" in device.run.console
    expect_release(device.board, files)


class Mangler:
    """Before every 25th Kermit frame to the board, sends the same frame damaged in each of these ways: a length that
    claims more than came, a length that claims less, and a message of no bytes."""

    DAMAGES = {
        "longer": lambda header, payload: struct.pack("<II", header[0], header[1] & ~0x7F | 127) + payload,
        "shorter": lambda header, payload: struct.pack("<II", header[0], header[1] & ~0x7F | 1) + payload,
        "empty": lambda header, payload: b"",
    }

    def __init__(self):
        # Set once the board is on the bus.
        self.switch, self.sub_port = None, None
        self.damaged = collections.Counter()
        self._seen = 0

    def __call__(self, frame, to_board):
        if self.switch and to_board and frame.protocol == FROM_SENDER and len(frame.payload) > 8:
            self._seen += 1
            if self._seen % 25 == 0:
                encoded = frame.encode()
                header = struct.unpack_from("<II", encoded)
                for name, damage in self.DAMAGES.items():
                    self.switch.send_bytes(damage(header, frame.payload), self.sub_port)
                    self.damaged[name] += 1
        return [frame]


def test_a_damaged_frame_is_dropped_alone_and_the_update_goes_on_with_the_next(fallback, tmp_path):
    mangler = Mangler()
    device = fallback(faults=mangler)
    mangler.switch, mangler.sub_port = device.host._switch, device.node.sub_port
    files = bus_release(tmp_path / "release", bitstream_size=20_000)
    update.install(StorageClient(device.route), files)
    run = device.run
    run.stop()
    times = min(mangler.damaged.values())
    assert times >= 3 and len(mangler.damaged) == 3
    # The board reports the frames that it dropped, on a line at most a second, with the count of those that came
    # since the line before (the last ones wait for a later drop); the link stayed up throughout.
    for kind in ("storeBuffer malformed l3Length(127) + header(4) > buf.size(",
                 "storeBuffer expected packet oriented ILink, 1. msg.size=9 read"):
        lines, counted = logged_drops(run.console, kind)
        assert 1 <= lines <= counted <= mangler.damaged["longer" if "malformed" in kind else "shorter"], kind
    assert run.notes.count("HS-bus link: an empty message from the host dropped") >= times
    assert run.notes.count("HS-bus link up") == 1 and "HS-bus link down" not in run.notes
    device.host.close()
    expect_release(device.board, files)


def test_a_host_that_vanishes_is_noticed_and_the_next_one_finishes_the_update(fallback, tmp_path):
    class Vanished(Exception):
        pass

    def vanish(_):
        raise Vanished

    device = fallback()
    files = bus_release(tmp_path / "release")
    with pytest.raises(Vanished):
        update.install(StorageClient(device.route), files, progress=vanish)
    device.run.expect("host disconnected")
    client = StorageClient(connection.connect(device.host, device.node))
    update.install(client, files)
    device.switch_off()
    expect_release(device.board, files)


def test_a_request_that_makes_the_board_node_a_of_a_silent_node_leaves_it_reachable(new_board, bus, tmp_path):
    board, host, run, node = waiting_board(new_board, bus)
    # Straight to the listening stream, as a host does before its route exists; nothing has function id 1000.
    route = MasterRoute(KermitLink(connection.KermitFrames(host.open_endpoint(), node)))
    silent = bytes(range(12))
    route.ship(module_control.CHANNEL, module_control.PrivateRange(silent, 20_000_000, 20_001_000))
    request = module_control.Request(
        5, module_control.REQUEST, module_control.KERMIT, module_control.CONNECT,
        node.uid, node.fids[0], silent, 1000, 0, route.new_channel(),
    )
    route.ship(module_control.CHANNEL, request)
    run.expect("onExcept failed to deliver message to node: ")

    files = bus_release(tmp_path / "release")
    update.install(StorageClient(connection.connect(host, node)), files)
    run.stop()
    assert not run.complaints
    expect_release(board, files)


def goes_silent(host, route):
    pass


def sends_the_first_frame_of_the_handshake_only(host, route):
    route.ship(ANNOUNCEMENT_CHANNEL, messages.RemoteNodeAdr(route._to_follower, route._to_master, route.node_channel))


def finishes_the_handshake_and_starts_it_again(host, route):
    route.connect()
    sends_the_first_frame_of_the_handshake_only(host, route)


def closes_its_socket(host, route):
    host.close()


@pytest.mark.parametrize(
    "abandon",
    [goes_silent, sends_the_first_frame_of_the_handshake_only, finishes_the_handshake_and_starts_it_again,
     closes_its_socket],
)
def test_a_host_that_is_answered_as_node_a_and_leaves_the_route_unfinished_leaves_the_board_reachable(
    new_board, bus, tmp_path, abandon
):
    """The board as node B gives up its listening stream for a route that only the host can finish."""
    board, host, run, node = waiting_board(new_board, bus)
    endpoint = host.open_endpoint()
    route = MasterRoute(KermitLink(connection.KermitFrames(endpoint, node)))
    reply_channel = route.new_channel()
    channels = module_control.DEFAULT_BOARD_CHANNELS
    route.ship(module_control.CHANNEL, module_control.PrivateRange(node.uid, channels.start, channels.stop))
    request = module_control.Request(
        7, module_control.REQUEST, module_control.KERMIT, module_control.CONNECT,
        host.uid, endpoint.fid, node.uid, node.fids[0], 0, reply_channel,
    )
    answer = route.ask(module_control.CHANNEL, request, reply_channel, module_control.Response)
    assert answer.reason == module_control.ACCEPTED
    run.expect(FOLLOWING)
    abandon(host, route)

    files = bus_release(tmp_path / "release")
    if abandon is closes_its_socket:
        # The next host on the bus gives the board its function ids anew.
        assert "is good" in tovractl("install", tmp_path / "release", "--bus", bus.path).stdout
    else:
        # The board answers a new host only once it has given the unfinished route up.
        run.expect(LISTENING)
        update.install(StorageClient(connection.connect(host, node)), files)
    run.stop()
    assert "UNHANDLED" not in run.console and not run.complaints
    expect_release(board, files)


def test_a_sender_that_starts_again_in_the_middle_of_a_transfer_is_answered_at_once_and_a_host_then_updates(
    new_board, bus, tmp_path
):
    """A sender of the test's own, on the board's listening FID, leaves it in each state of its receiver."""
    board, host, run, node = waiting_board(new_board, bus)
    endpoint = host.open_endpoint()

    def answer(packet: bytes) -> bytes:
        endpoint.send(node.fids[0], FROM_SENDER, packet)
        while frame := endpoint.receive(5):
            if frame.protocol == FROM_RECEIVER:
                return frame.payload
        raise AssertionError("no answer")

    parameters = b"~H @-#Y5~&?K+"
    start = kermit_packet("S", 0, parameters)
    transfer = [start, kermit_packet("F", 1, b"streamfile"), kermit_packet("D", 2, b"left"), kermit_packet("D", 3, b"!")]
    for left in range(len(transfer) + 1):
        for number, packet in enumerate(transfer[:left]):
            assert answer(packet)[2:4] == bytes([number + 32]) + b"Y", (left, number)
        assert answer(start) == kermit_packet("Y", 0, parameters), left

    # The listening stream keeps to the FID that spoke to it first.
    ends = module_control.Endpoint(host.uid, endpoint.fid), module_control.Endpoint(node.uid, node.fids[0])
    route = module_control.connect(KermitLink(connection.KermitFrames(endpoint, node)), *ends,
                                   module_control.DEFAULT_BOARD_CHANNELS)
    update.install(StorageClient(route), files := bus_release(tmp_path / "release"))
    run.stop()
    assert "out of sync" not in run.console and "UNHANDLED" not in run.console
    expect_release(board, files)


# What a sender of the test's own has sent to the board's listening FID before it goes away: the board's receiver waits
# for the file's name, for its data, or in the middle of its data.
LEFT_AFTER = {"the start": 1, "the name": 2, "some data": 3}


@pytest.mark.parametrize("left_after", LEFT_AFTER)
@pytest.mark.parametrize("link", ["stays up", "goes down"])
def test_a_sender_that_vanishes_in_the_middle_of_a_transfer_does_not_shut_the_next_host_out(
    new_board, bus, tmp_path, left_after, link
):
    """The board learns of no host that goes away: the listening stream waits 20 s for one that it is bound to."""
    board, host, run, node = waiting_board(new_board, bus)
    vanishing = host.open_endpoint()
    transfer = [kermit_packet("S", 0, b"~H @-#Y5~&?K+"), kermit_packet("F", 1, b"streamfile"),
                kermit_packet("D", 2, b"left")]
    for packet in transfer[: LEFT_AFTER[left_after]]:
        vanishing.send(node.fids[0], FROM_SENDER, packet)
        assert (answer := vanishing.receive(5)) is not None and answer.payload[3:4] == b"Y", left_after
    files = bus_release(tmp_path / "release")
    if link == "goes down":
        host.close()
        assert "is good" in tovractl("install", tmp_path / "release", "--bus", bus.path).stdout
    else:
        # Another FID of the same host, with a tool's own patience.
        update.install(StorageClient(connection.connect(host, node)), files)
    run.stop()
    assert "UNHANDLED" not in run.console and not run.complaints
    if link == "stays up":
        assert f"in place of silent dstFid = {vanishing.fid}" in run.console
    expect_release(board, files)


def test_the_smallest_range_that_a_host_can_assign_leaves_the_board_reachable(fallback, tmp_path):
    device = fallback()
    smallest = range(20_000_000, 20_000_101)
    device.reset(channels=smallest)
    device.run.expect("restarting device to apply")
    device.reset(channels=smallest)
    assert device.route.peer_node_channel in smallest
    update.install(StorageClient(device.route), bus_release(tmp_path / "release"))


# Each update as `tovractl install` makes it, with a client of its own.
@pytest.mark.soak
def test_updates_one_after_another_leave_the_heap_level(fallback, tmp_path):
    files = bus_release(tmp_path / "release")
    with Probe(states=["ds::storagehandler::Dispatcher::prepare"], chunks=True) as probe:
        device = fallback(None, *probe.options, "--timeout", 10 * UPDATES_IN_A_ROW + PATIENCE)
        for _ in range(UPDATES_IN_A_ROW):
            update.install(StorageClient(device.route), files)
        StorageClient(device.route).prepare()
    device.switch_off()
    probe.check_stacks(*FALLBACK_TASKS)
    states = probe.states()
    assert len(states) == UPDATES_IN_A_ROW + 1
    # The first update makes what the board keeps from then on. The bytes in use still move by a few chunks' worth
    # where an update's allocations are made again elsewhere, so the chunks are compared.
    _, first, *later = states
    for number, state in enumerate(states):
        print(f"after {number} updates: heap {state['heap']} bytes, of which the log ring holds {state['log_ring']}; "
              f"{heap_growth(first, state)} grown since the first")
    assert all(heap_growth(first, state) <= 0 for state in later)
    # The middleware's ring of recent log lines holds its room from the start, however many lines come.
    assert len({state["log_ring"] for state in states}) == 1


BUS_SHARES = 8 if SOAKING else 1


@pytest.mark.soak
@pytest.mark.parametrize("share", range(BUS_SHARES))
def test_after_a_power_cut_the_board_boots_a_whole_release_or_takes_an_update_again(
    new_board, fallback, tmp_path, share
):
    board = new_board("--security", "enforced")
    # Only the key store has their key, so a board that boots one has kept its key store.
    old = bus_release(tmp_path / "old", seed=1, key="store")
    new = bus_release(tmp_path / "new", seed=2, key="store")
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    before = shutil.copytree(board.folder, tmp_path / "before")

    def try_update(cut: int | None = None):
        """A run whose power is cut ends by itself."""
        device = fallback(board, *(("--cut-power-at", cut) if cut is not None else ()))
        with contextlib.suppress(ToolError):
            update.install(StorageClient(device.route), new)
        if cut is not None:
            # The host finds the board gone once the emulator has ended, while the tool that ran it may still be
            # ending: stopping the run then would end the tool by the stop, not with the cut's status.
            device.run.wait(PATIENCE)
        device.switch_off()
        return device.run

    def restore():
        shutil.copytree(before, board.folder, dirs_exist_ok=True)

    at_start_up = flash_operations(board.run(until=WAITING))
    restore()
    with Probe(commits=True) as probe:
        device = fallback(board, *probe.options)
        update.install(StorageClient(device.route), new)
    device.switch_off()
    probe.check_stacks(*FALLBACK_TASKS)
    operations, commits = flash_operations(device.run), commit_operations(probe, device.run)
    sweep = cuts(operations, sample=3, after=at_start_up, most=BUS_MOST_CUTS, commits=commits)

    outcomes = collections.Counter()
    for cut in sweep[share::BUS_SHARES]:
        restore()
        assert try_update(cut).status == 3, cut
        run = board.start()
        booted = run.expect(HELLO, WAITING) == HELLO
        run.stop()
        check_no_fatal_stop(run)
        if booted:
            assert {name: board.get(f"/flash0/{name}") for name in new} in (old, new), cut
            outcomes["booted"] += 1
        else:
            check_no_fatal_stop(try_update())
            expect_release(board, new)
            outcomes["updated again"] += 1
    coverage_line = coverage(sweep, operations, after=at_start_up, commits=commits)
    print(f"HS-bus update: {coverage_line}; share {share} tried {outcomes.total()}, {dict(outcomes)}")


# Under `make soak` every commit, erase and program after an erase is tried: on a board in service they are 324 of the
# 718 operations after start-up, more than the most, so there is no spread beside them. A share took 6 minutes, four at
# once.
@pytest.mark.soak
@pytest.mark.parametrize("share", range(SWEEP_SHARES))
def test_on_a_board_in_service_a_cut_in_the_update_or_in_its_recovery_leaves_a_whole_release(
    aged_board, fallback, tmp_path, share
):
    board = aged_board
    old = board.release
    new = bus_release(tmp_path / "new", seed=2, key="store")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    before = shutil.copytree(board.folder, tmp_path / "before")
    assert block_kinds(board.folder)["blank"] == 0

    def try_update(*options) -> Run:
        """A run whose power is cut ends by itself, in the update or before a host has connected, while fallback mode
        prepares flash0."""
        try:
            device = fallback(board, *options)
        except ToolError:
            assert "--cut-power-at" in options
            run = board.last_run
            run.wait(PATIENCE)
            return run
        with contextlib.suppress(ToolError):
            update.install(StorageClient(device.route), new)
        if "--cut-power-at" in options:
            # As in the sweep of a new board: the cut's status, not the stop's.
            device.run.wait(PATIENCE)
        device.switch_off()
        return device.run

    def recover() -> tuple[str, Run]:
        """Starts the board after a cut: it boots a whole release, or waits for the update and then boots that one.
        The run given is the one that did the recovery's writing, the start that boots or the update."""
        run = board.start()
        booted = run.expect(HELLO, WAITING) == HELLO
        run.stop()
        check_no_fatal_stop(run)
        if booted:
            held = {name: board.get(f"/flash0/{name}") for name in new}
            assert held in (old, new)
            return ("booted new" if held == new else "booted old"), run
        run = try_update()
        check_no_fatal_stop(run)
        expect_release(board, new)
        return "updated again", run

    def cut_recovery(outcome: str, cut: int):
        if outcome == "updated again":
            board.run(until=WAITING)
            assert try_update("--cut-power-at", cut).status == 3
        else:
            board.run("--cut-power-at", cut, until=HELLO, status=3)

    at_start_up = flash_operations(board.run(until=WAITING))
    shutil.copytree(before, board.folder, dirs_exist_ok=True)
    with Probe(commits=True) as probe:
        run = try_update(*probe.options)
    operations, commits, erases = flash_operations(run), commit_operations(probe, run), probe.erase_operations()
    print(f"HS-bus update on a board in service: {operations} operations, of which {len(erases)} erase blocks")
    assert erases
    sweep = cuts(operations, sample=3, after=at_start_up, beside=SWEEP_SPREAD_CUTS, commits=commits, erases=erases)
    assert set(erases) & set(sweep) and {number + 1 for number in erases} & set(sweep)

    outcomes = collections.Counter()
    for number, cut in enumerate(sweep[share::SWEEP_SHARES]):
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        assert try_update("--cut-power-at", cut).status == 3, cut
        if number % SECOND_CUT_EVERY:
            outcomes[recover()[0]] += 1
            continue
        after_cut = shutil.copytree(board.folder, tmp_path / "after_cut", dirs_exist_ok=True)
        outcome, run = recover()
        outcomes[outcome] += 1
        operations_after, marked = flash_operations(run), {}
        if outcome == "updated again":
            # The update again, as it was, to find its commits and erases.
            shutil.copytree(after_cut, board.folder, dirs_exist_ok=True)
            board.run(until=WAITING)
            with Probe(commits=True) as probe:
                run = try_update(*probe.options)
            operations_after = flash_operations(run)
            marked = {"commits": commit_operations(probe, run), "erases": probe.erase_operations()}
        second = second_cut(operations_after, seed=cut, **marked)
        shutil.copytree(after_cut, board.folder, dirs_exist_ok=True)
        cut_recovery(outcome, second)
        outcomes[f"{recover()[0]} after a second cut"] += 1
        print(f"cut at {cut}, then at {second} of the {outcome} that follows")
    coverage_line = coverage(sweep, operations, after=at_start_up, commits=commits, erases=erases)
    print(f"HS-bus update on a board in service: {coverage_line}; share {share}: {dict(outcomes)}")


# Fallback mode erases the blocks that need it while it waits for a host. Under `make soak` every commit, erase and
# program after an erase of that work is tried.
@pytest.mark.soak
@pytest.mark.parametrize("share", range(SWEEP_SHARES))
def test_on_a_board_in_service_a_cut_while_fallback_mode_prepares_flash0_loses_nothing_and_an_update_follows(
    aged_board, fallback, tmp_path, share
):
    board = aged_board
    old = board.release
    new = bus_release(tmp_path / "new", seed=2, key="store")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    before = shutil.copytree(board.folder, tmp_path / "before")

    at_start_up = flash_operations(board.run(until=WAITING))
    shutil.copytree(before, board.folder, dirs_exist_ok=True)
    with Probe(commits=True) as probe:
        run = board.run(*probe.options, until=PREPARED)
    sweep, operations, commits, erases = preparation_cuts(
        probe, run, at_start_up, SWEEP_SPREAD_CUTS, "fallback mode's preparation of flash0"
    )

    for cut in sweep[share::SWEEP_SHARES]:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=PREPARED, status=3)
        assert {name: board.get(f"/flash0/{name}") for name in old} == old, cut
        device = fallback(board)
        update.install(StorageClient(device.route), new)
        device.switch_off()
        check_no_fatal_stop(device.run)
        expect_release(board, new)
    coverage_line = coverage(sweep, operations, after=at_start_up, commits=commits, erases=erases)
    print(f"fallback mode's preparation of flash0 on a board in service: {coverage_line}; share {share}")


def test_without_an_update_the_firmware_on_flash_starts_after_twelve_minutes_and_the_bus_is_shut_out(
    new_board, bus, tmp_path
):
    board = new_board("--security", "enforced")
    # As large as a design for the whole logic, so that it takes longer to configure than a period of the poll.
    bus_release(tmp_path / "release", bitstream_size=LOGIC_BITSTREAM_SIZE)
    tovractl("board", "put", board.folder, tmp_path / "release", "/flash0")
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    host = bus.start_host()
    run = bus.plug_in(board, "--clock", "warp")
    (node,) = host.wait_for_nodes(1, PATIENCE)
    run.expect(TIMED_OUT)

    endpoint = host.open_endpoint()

    def is_shut_out():
        endpoint.send(node.fids[0], FROM_SENDER, b"for the firmware's memory")
        return any("reception is off" in note for note in run.notes)

    while not host.wait_until(is_shut_out, timeout=0.01):
        assert run.console.count(WAITING) == 1, "the board has restarted, and the DMA took every frame until then"
    run.expect(HELLO)
    run.stop()
    assert not run.complaints
    assert run.time_of(TIMED_OUT) - run.time_of("Starting fallback timer, set to 12 min") == pytest.approx(720, abs=0.1)



def test_an_update_sends_no_chunk_longer_than_the_board_announces_at_the_open(fallback, tmp_path):
    class Recording(StorageClient):
        def write_chunk(self, handle, offset, chunk):
            chunks.append(len(chunk))
            super().write_chunk(handle, offset, chunk)

    chunks = []
    device = fallback()
    files = bus_release(tmp_path / "release", bitstream_size=20_000)
    update.install(Recording(device.route), files)
    device.switch_off()
    # The board's open answer announces 1000 bytes as the longest chunk that a host should send.
    assert max(chunks) == 1000 and sum(chunks) == sum(map(len, files.values()))
    assert len(chunks) == sum(-(-len(data) // 1000) for data in files.values())
