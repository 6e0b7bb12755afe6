"""The recovery image takes a release over Ethernet, with Linux's own stack as its peer."""
import binascii
import collections
import contextlib
import os
import select
import shutil
import socket
import struct
import time

import pytest

from support import NO_ATTEMPTS_LEFT, SOAKING, spinning
from support.aged_board import PREPARED, SECOND_CUT_EVERY, SWEEP_SHARES, SWEEP_SPREAD_CUTS, block_kinds
from support.fallback_board import bus_release
from support.flash_reader import corrupt_flash0
from support.key_store import BACKUP, KEY_STORE, damage_header
from support.lan import TAP, dissected, malformed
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
from support.recovery import HELLO, SERVING, announced, connect, hello, hold, served_address, start_installing
from support.virtual_board import PATIENCE, Run
from tovractl import flash
from tovractl.board import Board
from tovractl.network import ludrin, update
from tovractl.network.ludrin import WRITE_MODE, Kind, item, request
from tovractl.security.release import encryption_keys
from tovractl.security.secrets_folder import Secrets

HELD = "BootAck was received"
INCOMPLETE = "ludrin client sent no whole request in 60 s"
RESETTING = "Fallback mode served a client and timed out, resetting the board"
NO_FILE, BAD_DESCRIPTOR, NO_ROOM, INVALID = -2, -9, -12, -22


@pytest.fixture
def board(new_board):
    made = new_board("--security", "enforced")
    made.configure("flash", block_us=500)
    return made


def store_key():
    """Only the key store has it."""
    return encryption_keys(Secrets())["store"]


def holds(board, release) -> bool:
    return all(board.get(f"/flash0/{name}") == data for name, data in release.files.items())


def next_served_client(lan, address) -> ludrin.Client:
    """Tries until the board is done with the client before."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        with contextlib.suppress(ConnectionError), contextlib.ExitStack() as unless_served:
            client = unless_served.enter_context(connect(lan, address))
            client.ask()
            unless_served.pop_all()
            return client
    raise TimeoutError("the board serves nobody")


def test_a_blank_board_is_given_a_release_and_boots_it(board, lan, tmp_path):
    flash.fit_blank_chips(Board.open(board.folder), 2 * [flash.DEFAULT_CHIP])
    tool = start_installing(lan, hello(os.urandom(100_000)).write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert tool.wait(PATIENCE) == 0 and "is good" in tool.stdout.read()
    assert announced(lan)[1] == "1"
    run.stop()
    assert not run.complaints
    assert "security mode to enforced" in board.run(image="recovery", until=HELLO).console


def test_a_board_with_good_firmware_is_held_and_updated(board, lan, tmp_path):
    board.install(hello(b"old"))
    new = hello(b"new")
    tool = start_installing(lan, new.write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert run.expect(HELD, HELLO) == HELD
    assert announced(lan)[1] == "4"
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert holds(board, new)
    board.run(image="recovery", until=HELLO)


def test_a_held_board_boots_its_firmware_after_300_seconds_without_a_client(board, lan):
    board.install(hello())
    # With its idle time skipped the board does not wait for an answer, so there is always one on the wire.
    hold(lan)
    run = lan.plug_in(board, image="recovery", warp=True, until=HELLO)
    assert run.wait() == 0 and HELD in run.console
    assert 300 <= run.time_of(HELLO) - run.time_of(SERVING) < 305


def test_a_board_that_has_served_a_client_restarts_rather_than_boot_when_nobody_comes_after(board, lan):
    board.install(hello())
    holding = hold(lan)
    run = lan.plug_in(board, image="recovery", warp=True, until=HELLO)
    with connect(lan, served_address(lan, run)) as client:
        assert client.ask(item(Kind.OPEN, "/protocol/version"))[0].error == 0
    holding.clear()
    assert run.wait() == 0 and run.console.count("Tovra Main with networking") == 2
    assert run.time_of(HELLO) - run.time_of("ludrin session was established") >= 300
    second_start = run.console.rindex("Tovra Main with networking")
    assert run.console.find(RESETTING, run.console.index("ludrin session was established")) in range(second_start)


def drip(connection: socket.socket, first: bytes, then: bytes):
    """Sends `first`, then `then` every half second of the host's time, until the board hangs up."""
    connection.sendall(first)
    while then:
        readable, _, _ = select.select([connection], [], [], 0.5)
        if readable:
            assert connection.recv(1) == b""
            return
        with contextlib.suppress(OSError):
            connection.sendall(then)
    assert connection.recv(1) == b""


@pytest.mark.parametrize("first, then", [
    (b"", b""),
    (b"\x10\x00", b""),
    (struct.pack("<I", 0x4800), b"\x00"),
], ids=["silent", "a part of the length", "a byte every half second"])
def test_a_client_without_a_whole_request_is_dropped_after_a_minute_and_does_not_hold_the_board(board, lan, first,
                                                                                               then):
    board.install(hello())
    hold(lan)
    run = lan.plug_in(board, image="recovery", warp=True, until=HELLO)
    client = lan.socket()
    client.connect((served_address(lan, run), ludrin.PORT))
    drip(client, first, then)
    assert run.wait() == 0
    accepted = run.time_of("server accepted the client connection request")
    assert 60 <= run.time_of(INCOMPLETE) - accepted < 61
    # The board's 300 s are not stopped by a client that has had nothing answered.
    assert 300 <= run.time_of(HELLO) - run.time_of(SERVING) < 305


def test_a_flood_of_connection_requests_blocks_the_port_only_while_it_lasts(board, lan):
    run = lan.plug_in(board, image="recovery")
    address = served_address(lan, run)
    with connect(lan, address) as client:
        client.ask()
    lan.flood_with_syns(address, ludrin.PORT, 2000)
    flooded = time.monotonic()
    deadline = flooded + PATIENCE
    while True:
        with contextlib.suppress(OSError), connect(lan, address, timeout=0.5) as client:
            client.ask()
            break
        assert time.monotonic() < deadline, "the port stays blocked"
    blocked = time.monotonic() - flooded
    first, second = [event.seconds for event in run.timeline if "ludrin session was established" in event.text][:2]
    print(f"blocked for {blocked:.1f} s; {second - first:.1f} s of board time from the client before the flood")
    assert blocked < 5 and second - first < 6


def test_the_board_reports_its_membership_of_the_boot_up_group_and_answers_a_query(board, lan):
    frames = lan.record()
    address = served_address(lan, lan.plug_in(board, image="recovery"))
    queried = len(frames)
    lan.query_groups()
    report = "igmp.version == 2 && igmp.type == 0x16 && igmp.maddr == 239.1.1.25 && ip.dst == 239.1.1.25 && ip.ttl == 1"

    def reports(since):
        return dissected(frames[since:], report, "frame.number", "ip.src")

    deadline = time.monotonic() + 5
    while not reports(queried):
        assert time.monotonic() < deadline, "no answer to the query"
        time.sleep(0.1)
    assert reports(queried)[0][1] == address

    # The boot-up indication runs before the stack, and a switch must let its acknowledgement through.
    (indication, source), *_ = dissected(frames, "udp.dstport == 30201", "frame.number", "ip.src")
    (stack_up,), *_ = dissected(frames, "mdns", "frame.number")
    early = [number for number, sender in reports(0) if int(number) < int(stack_up) and sender == source]
    # The report goes ahead of the indication, and is repeated a second later if the indication lasts that long:
    # with a live peer the board follows the real clock, so that depends on the machine's load.
    assert 1 <= len(early) <= 2 and int(early[0]) < int(indication)
    assert not malformed([frames[int(number) - 1] for number, _ in reports(0)])


# On the real clock the board's time follows the host's, and catches up in steps when the host is slow: that is where
# a tick interrupt stands for more than one period.
@pytest.mark.parametrize("clock", ["warp", "real"])
def test_the_board_leaves_its_groups_when_its_stack_stops_and_its_300_seconds_are_the_boards(board, lan, clock):
    board.install(hello())
    frames = lan.record()
    holding = hold(lan)
    run = lan.plug_in(board, image="recovery", warp=clock == "warp", until=HELLO)
    run.expect(SERVING)
    holding.clear()
    assert run.wait() == 0
    leaves = dissected(frames, "igmp.type == 0x17 && ip.dst == 224.0.0.2", "igmp.maddr")
    assert sorted(group for group, in leaves) == ["224.0.0.251", "239.1.1.25"]
    # The console's lines are timed as they leave the line, a few milliseconds after they were written.
    waited = run.time_of("server accept() failed") - run.time_of(SERVING)
    booting = run.time_of(HELLO) - run.time_of("server accept() failed")
    print(f"the server ended {waited:.4f} s of board time after it began to listen, the firmware began {booting:.3f} s later")
    assert abs(waited - 300) < 0.01


def test_a_sweep_of_closed_udp_ports_gets_a_burst_of_answers_and_then_ten_a_second(board, lan):
    frames = lan.record()
    address = served_address(lan, lan.plug_in(board, image="recovery"))
    sweeper = lan.socket(socket.SOCK_DGRAM)
    started = time.monotonic()
    for port in range(20000, 25000):
        sweeper.sendto(b"x", (address, port))
    # The board takes its frames in order: once it has answered this, it has answered the sweep.
    with connect(lan, address) as client:
        client.ask()
    elapsed = time.monotonic() - started
    answers = dissected(list(frames), f"icmp.type == 3 && icmp.code == 3 && ip.src == {address}", "udp.dstport")
    print(f"{len(answers)} answers to 5000 datagrams in {elapsed:.1f} s")
    assert 10 <= len(answers) <= 10 + 10 * (elapsed + 1)


def is_link_local_host(address: str) -> bool:
    """RFC 3927 keeps 169.254.0.x and 169.254.255.x from hosts."""
    first, second, third, _ = map(int, address.split("."))
    return (first, second) == (169, 254) and 1 <= third <= 254


def test_a_board_moves_to_another_usable_address_when_a_peer_holds_its_own(board, lan):
    run = lan.plug_in(board, image="recovery")
    own = served_address(lan, run)
    run.stop()
    assert is_link_local_host(own), own
    lan.run("ip", "address", "add", f"{own}/16", "dev", TAP)
    run = lan.plug_in(board, image="recovery")
    other = served_address(lan, run)
    assert other != own and is_link_local_host(other), other
    with connect(lan, other) as client:
        assert client.ask(item(Kind.OPEN, "/protocol/version"))[0].error == 0


def test_a_corrupt_flash0_is_erased_once_and_gets_its_key_store_back(board, lan, tmp_path):
    corrupt_flash0(board.folder)
    files = update.release_files(hello(key=store_key()).write(tmp_path / "release"))
    with Probe("recovery", states=["tovra::prepareFlash"], chunks=True, prefix=lan.prefix) as probe:
        run = lan.plug_in(board, *probe.options, image="recovery")
        address = served_address(lan, run)
        for _ in range(4):
            with next_served_client(lan, address) as client:
                update.install(client, files)
    run.stop()
    assert run.console.count("Starting to erase flash0!") == 1
    assert run.console.count("Security files restored succesfully!") == 1
    board.run(image="recovery", until=HELLO)

    probe.check_stacks("Networking Thread", "Ludrin Thread", "tcp/ipd")
    _, first, *later = probe.states()
    assert len(later) == 2 and all(heap_growth(first, state) <= 0 for state in later)


def test_an_update_mends_a_key_store_whose_header_is_damaged_and_its_key_serves_again(board, lan, tmp_path):
    store = damage_header(board)
    tool = start_installing(lan, hello(key=store_key()).write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert "Security files restored succesfully!" in run.console
    assert board.get(KEY_STORE) == store
    board.run(image="recovery", until=HELLO)


def test_the_first_file_of_an_update_makes_room_for_a_lost_key_store_on_a_full_flash0(board, lan, tmp_path):
    backup = board.get(BACKUP)
    board.forget_flash0()
    board.install(hello(b"old"))
    board.fill("/flash0/old{}.bin")
    new = hello(b"new", key=store_key())
    tool = start_installing(lan, new.write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert not run.complaints
    assert "Security files restored succesfully!" in run.console
    assert board.get(KEY_STORE) == backup
    assert holds(board, new)
    board.run(image="recovery", until=HELLO)


def probed_update(lan, board, folder) -> tuple[Probe, Run, str]:
    """The update once, under the probe that the cuts are chosen from, and the address that the board announced."""
    with Probe("recovery", commits=True, prefix=lan.prefix) as probe:
        tool = start_installing(lan, folder)
        run = lan.plug_in(board, *probe.options, image="recovery")
        assert tool.wait(PATIENCE) == 0
        address = announced(lan)[0]
        run.stop()
    return probe, run, address


SHARES = 8 if SOAKING else 1
# All of them would take 45 minutes on four workers.
ETHERNET_MOST_CUTS = 340


@pytest.mark.soak
@pytest.mark.parametrize("share", range(SHARES))
def test_after_a_cut_the_board_boots_a_whole_release_or_takes_the_update_again(board, lan, tmp_path, share):
    old, new = hello(b"old", key=store_key()), hello(os.urandom(3000), key=store_key())
    board.install(old)
    folder = new.write(tmp_path / "release")
    before = shutil.copytree(board.folder, tmp_path / "before")

    probe, run, address = probed_update(lan, board, folder)
    operations, commits = flash_operations(run), commit_operations(probe, run)
    sweep = cuts(operations, sample=3, most=ETHERNET_MOST_CUTS, commits=commits)

    outcomes = collections.Counter()
    for cut in sweep[share::SHARES]:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        tool = start_installing(lan, folder, address)
        assert lan.plug_in(board, "--cut-power-at", cut, image="recovery", until=HELLO).wait() == 3, cut
        tool.terminate()
        tool.wait()

        run = lan.plug_in(board, image="recovery")
        if run.expect(HELLO, SERVING) == HELLO:
            run.stop()
            check_no_fatal_stop(run)
            assert holds(board, old) or holds(board, new), cut
            outcomes["booted"] += 1
        else:
            assert start_installing(lan, folder, address).wait(PATIENCE) == 0, cut
            run.stop()
            check_no_fatal_stop(run)
            board.run(image="recovery", until=HELLO)
            assert holds(board, new), cut
            outcomes["updated again"] += 1
    print(f"Ethernet update: {coverage(sweep, operations, commits=commits)}; share {share}: {dict(outcomes)}")


# Under `make soak` every commit, erase and program after an erase is tried: on a board in service they are 377 of the
# update's 835 operations, more than the most, so there is no spread beside them. A share took 6 minutes, four at once.
@pytest.mark.soak
@pytest.mark.parametrize("share", range(SWEEP_SHARES))
def test_on_a_board_in_service_a_cut_in_the_update_or_in_its_recovery_leaves_a_whole_release(
    aged_board, lan, tmp_path, share
):
    board = aged_board
    board.configure("flash", block_us=500)
    old = board.release
    new = bus_release(tmp_path / "release", seed=2, key="store")
    folder = tmp_path / "release"
    before = shutil.copytree(board.folder, tmp_path / "before")
    assert block_kinds(board.folder)["blank"] == 0

    probe, run, address = probed_update(lan, board, folder)
    operations, commits, erases = flash_operations(run), commit_operations(probe, run), probe.erase_operations()
    print(f"Ethernet update on a board in service: {operations} operations, of which {len(erases)} erase blocks")
    assert erases
    sweep = cuts(operations, sample=3, beside=SWEEP_SPREAD_CUTS, commits=commits, erases=erases)
    assert set(erases) & set(sweep) and {number + 1 for number in erases} & set(sweep)

    def recover(*options) -> tuple[str, Run]:
        """Starts the board after a cut: it boots a whole release, or takes the update again and boots that."""
        run = lan.plug_in(board, *options, image="recovery")
        if run.expect(HELLO, SERVING) == HELLO:
            run.stop()
            check_no_fatal_stop(run)
            held = {name: board.get(f"/flash0/{name}") for name in new}
            assert held in (old, new)
            return ("booted new" if held == new else "booted old"), run
        assert start_installing(lan, folder, address).wait(PATIENCE) == 0
        run.stop()
        check_no_fatal_stop(run)
        board.run(image="recovery", until=HELLO)
        assert {name: board.get(f"/flash0/{name}") for name in new} == new
        return "updated again", run

    def cut_recovery(outcome: str, cut: int):
        """Repeats the recovery of that outcome, with the power cut at its operation number `cut`."""
        tool = start_installing(lan, folder, address) if outcome == "updated again" else None
        assert lan.plug_in(board, "--cut-power-at", cut, image="recovery", until=HELLO).wait() == 3
        if tool:
            tool.terminate()
            tool.wait()

    outcomes = collections.Counter()
    for number, cut in enumerate(sweep[share::SWEEP_SHARES]):
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        tool = start_installing(lan, folder, address)
        assert lan.plug_in(board, "--cut-power-at", cut, image="recovery", until=HELLO).wait() == 3, cut
        tool.terminate()
        tool.wait()
        if number % SECOND_CUT_EVERY:
            outcomes[recover()[0]] += 1
            continue
        after_cut = shutil.copytree(board.folder, tmp_path / "after_cut", dirs_exist_ok=True)
        with Probe("recovery", commits=True, prefix=lan.prefix) as probe:
            outcome, run = recover(*probe.options)
        outcomes[outcome] += 1
        second = second_cut(flash_operations(run), seed=cut, commits=commit_operations(probe, run),
                            erases=probe.erase_operations())
        shutil.copytree(after_cut, board.folder, dirs_exist_ok=True)
        cut_recovery(outcome, second)
        outcomes[f"{recover()[0]} after a second cut"] += 1
        print(f"cut at {cut}, then at {second} of the {outcome} that follows")
    coverage_line = coverage(sweep, operations, commits=commits, erases=erases)
    print(f"Ethernet update on a board in service: {coverage_line}; share {share}: {dict(outcomes)}")


# The recovery image erases the blocks that need it while it waits for a client. Under `make soak` every commit, erase
# and program after an erase of that work is tried.
@pytest.mark.soak
@pytest.mark.parametrize("share", range(SWEEP_SHARES))
def test_on_a_board_in_service_a_cut_while_the_waiting_board_prepares_flash0_loses_nothing_and_an_update_follows(
    aged_board, lan, tmp_path, share
):
    board = aged_board
    old = board.release
    new = bus_release(tmp_path / "release", seed=2, key="store")
    folder = tmp_path / "release"
    # Its attempts have run out, so that it waits for a client.
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    before = shutil.copytree(board.folder, tmp_path / "before")

    def waiting(*options, until) -> Run:
        run = lan.plug_in(board, *options, image="recovery", warp=True, until=until)
        run.wait(PATIENCE)
        return run

    at_start_up = flash_operations(waiting(until=SERVING))
    shutil.copytree(before, board.folder, dirs_exist_ok=True)
    with Probe("recovery", commits=True, prefix=lan.prefix) as probe:
        run = waiting(*probe.options, until=PREPARED)
    sweep, operations, commits, erases = preparation_cuts(
        probe, run, at_start_up, SWEEP_SPREAD_CUTS, "the recovery image's preparation of flash0"
    )

    for cut in sweep[share::SWEEP_SHARES]:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        assert waiting("--cut-power-at", cut, until=PREPARED).status == 3, cut
        assert {name: board.get(f"/flash0/{name}") for name in old} == old, cut
        tool = start_installing(lan, folder)
        run = lan.plug_in(board, image="recovery")
        assert tool.wait(PATIENCE) == 0, cut
        run.stop()
        check_no_fatal_stop(run)
        board.run(image="recovery", until=HELLO)
        assert {name: board.get(f"/flash0/{name}") for name in new} == new, cut
    coverage_line = coverage(sweep, operations, after=at_start_up, commits=commits, erases=erases)
    print(f"the recovery image's preparation of flash0 on a board in service: {coverage_line}; share {share}")


def test_a_board_with_a_dead_phy_boots_from_flash(board):
    board.install(hello())
    board.configure("phy", chip="none")
    board.run(image="recovery", until=HELLO)


def test_bad_requests_get_their_answers_and_the_server_goes_on(board, lan):
    address = served_address(lan, lan.plug_in(board, image="recovery"))
    client = connect(lan, address)

    for broken in (struct.pack("<I", 16) + b"\xff" * 16, request(1, None)):
        client.connection.sendall(broken)
        assert client.receive().refused

    cases = [
        ((Kind.OPEN,), INVALID),
        (item(Kind.OPEN, None, WRITE_MODE), INVALID),
        (item(Kind.OPEN, update.PACKAGE + "..", WRITE_MODE), BAD_DESCRIPTOR),
        (item(Kind.OPEN, "/flash0/keystore/hwkeys.kdb"), NO_FILE),
        (item(Kind.OPEN, "/protocol/version"), 0),
        (item(Kind.WRITE, 0, None), INVALID),
        (item(Kind.READ, 0, 4, 0), 0),
        (item(Kind.READ, 0, 0xFFFFFFFF, 0), NO_ROOM),
    ]
    assert [result.error for result in client.ask(*(asked for asked, _ in cases))] == [error for _, error in cases]
    assert client.ask(item(Kind.READ, 0, 16, 0xFFFFFFF8))[0].data == b""

    client.connection.sendall(request(70, []) + request(71, []))
    assert [client.receive().id, client.receive().id] == [70, 71]

    assert connect(lan, address).connection.recv(1) == b""

    client.connection.sendall(struct.pack("<I", 0x4801))
    assert client.receive().refused
    assert client.connection.recv(1) == b""
    assert next_served_client(lan, address)


def test_a_client_that_vanishes_in_mid_file_is_given_up_and_the_next_one_served(board, lan, tmp_path):
    source = "169.254.255.2"
    lan.run("ip", "address", "add", f"{source}/16", "dev", TAP)
    run = lan.plug_in(board, image="recovery", warp=True)
    address = served_address(lan, run)
    lost = connect(lan, address, source)
    lost.ask(item(Kind.OPEN, update.PACKAGE + "firmware.bin", WRITE_MODE), item(Kind.WRITE, 0, b"half", 0))
    lan.run("ip", "address", "del", f"{source}/16", "dev", TAP)

    update.install(next_served_client(lan, address), update.release_files(hello().write(tmp_path / "release")))
    run.stop()
    board.run(image="recovery", until=HELLO)


def test_a_firmware_that_spins_with_interrupts_open_uses_up_its_last_attempt_and_an_update_then_boots(board, lan,
                                                                                                     tmp_path):
    """The recovery image hands off with its link just used for the boot-up indication, and the link floods the board
    while the firmware spins with interrupts open. The watchdog's reset leaves no attempt, fallback mode takes a
    release over the same link, and at the next power-on that release starts."""
    board.install(spinning.spinning().sign(Secrets().root()))
    # The last attempt: its CRC-16/CCITT-FALSE as Python's library reckons it.
    board.put("/flash0/startup.mon", b"1 0 %d" % binascii.crc_hqx(b"1 0 ", 0xFFFF))
    flood = spinning.Flood(lan)
    run = lan.plug_in(board, image="recovery")
    spinning.spun_until_the_watchdog(run, while_spinning=flood)
    assert flood.sent > 1000
    run.expect(SERVING)
    assert announced(lan)[1] == "3"
    tool = start_installing(lan, hello(b"new").write(tmp_path / "release"))
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert not run.complaints
    first, after_the_reset = run.console.split(spinning.STARTED)[1:]
    assert "Decremented boot counter to 0" in first
    assert "handoff" not in after_the_reset
    assert "Decremented boot counter to 4" in board.run(image="recovery", until=HELLO).console
