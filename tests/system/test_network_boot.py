"""The main image boots from a server, with Linux's own stack as its peer."""
import contextlib
import json
import os
import socket
import struct
import subprocess

import pytest

from support import NO_ATTEMPTS_LEFT, release_cases, spinning, standard_cases
from support.lan import TAP, malformed
from support.probe import Probe, heap_growth
from support.virtual_board import PATIENCE
from tovractl import eeprom
from tovractl.network import boot_server, tap
from tovractl.paths import ROOT, built
from tovractl.security import verification
from tovractl.security.certificates import Identity
from tovractl.security.release import STEM, Release
from tovractl.security.secrets_folder import Secrets

HELLO = "Hello from the installed firmware"
LISTENING = "Starting to listen for bootserver beacon"
RETRYING = "Unable to boot from any media! Retrying."
BEACON_PORT = 9951


def hello(padding=0) -> Release:
    return Release().add_firmware(built("images/hello.bin").read_bytes() + os.urandom(padding), 0x100000)


def files_of(release: Release) -> dict:
    """In the order of sending: the manifest first, the components last."""
    return dict(sorted(release.files.items(), key=lambda file: (file[0] != f"{STEM}.mf", not file[0].startswith(STEM))))


def serve(lan, release: Release, folder):
    return lan.spawn(ROOT / "tovractl", "serve", release.write(folder), "--once", "--interface", TAP)


class Server:
    """A boot server whose every move is the test's."""

    def __init__(self, lan):
        self._listener = lan.socket()
        self._listener.bind(("", 0))
        self._listener.listen()
        self._listener.settimeout(0.1)
        self._beacon = lan.socket(socket.SOCK_DGRAM)
        self._beacon.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)

    def announce(self, port=None):
        self._beacon.sendto(b"!%d" % (port or self._listener.getsockname()[1]), ("169.254.255.255", BEACON_PORT))

    def next_connection(self) -> socket.socket:
        for _ in range(10 * PATIENCE):
            self.announce()
            with contextlib.suppress(TimeoutError):
                return self._listener.accept()[0]
        raise TimeoutError("no board has connected")

    def next_session(self, root=None) -> boot_server.Session:
        context = boot_server.tls_context((root or Secrets().root()).issue("server"))
        return boot_server.Session(self.next_connection(), context)


@pytest.fixture
def production_board(new_board):
    return new_board("--security", "enforced", "--production")


@pytest.mark.parametrize("road", ["pin", "file", "pin, losing frames"])
def test_a_served_release_boots_and_the_counter_is_left_alone(new_board, lan, tmp_path, road):
    board = new_board("--security", "enforced", *(["--production"] if road != "file" else []))
    board.put("/flash0/startup.mon", NO_ATTEMPTS_LEFT)
    if road == "file":
        board.put("/flash0/keystore/netboot", b"")
    lost = lan.lose_frames(0.02) if "losing" in road else None
    frames = lan.record()
    server = serve(lan, hello(padding=500_000).sign(Secrets().root()), tmp_path / "release")

    run = lan.plug_in(board, until=HELLO)
    assert run.wait() == 0 and not run.complaints
    assert server.wait() == 0
    assert "boot counter" not in run.console.lower()
    assert board.get("/flash0/startup.mon") == NO_ATTEMPTS_LEFT
    assert lost is None or len(lost) >= 3
    assert len(frames) > 50 and not malformed(frames)


BROWSE = f"""
import json, queue, zeroconf
found = queue.Queue()
with zeroconf.Zeroconf(interfaces=["{tap.HOST_ADDRESS}"]) as mdns:
    zeroconf.ServiceBrowser(mdns, "_ludrin._tcp.local.", [lambda name, **_: found.put(name)])
    info = mdns.get_service_info("_ludrin._tcp.local.", found.get(), timeout={PATIENCE * 1000})
    print(json.dumps([info.name, info.port, len(info.text), {{k.decode(): (v or b"").decode() for k, v in info.properties.items()}}]))
"""


def announced(lan, board, manifest: bytes):
    (board.folder / eeprom.FILE).write_bytes(eeprom.image(eeprom.Identity.random(), manifest))
    frames = lan.record()
    lan.plug_in(board).expect(LISTENING)
    name, port, size, items = json.loads(lan.python(BROWSE))
    assert port == 2020 and items["fr"] == "0"
    assert not malformed(frames)
    return name.removesuffix("._ludrin._tcp.local."), size, items


def test_zeroconf_finds_the_board_with_a_long_record(production_board, lan):
    values = {710101004: "Card-", 710101005: "7", 810100001: "a" * 190, 810100002: "b" * 150, 810100003: "c" * 85}
    entries = [[value, code, [eeprom.MDNS_GROUP], "entry"] for code, value in values.items()]
    name, size, items = announced(lan, production_board, json.dumps([[["Manifest", "Static", entries]]]).encode())
    assert name == "Card-7"
    assert items["810100001"] == "a" * 190 and items["810100002"] == "b" * 150
    assert size == 480


@pytest.mark.parametrize("manifest", [b'[[["Manifest","Static",[["Card-",710101004,[2]', b"[" * 4000], ids=["cut", "nested"])
def test_a_malformed_version_manifest_is_dropped_and_the_boot_goes_on(production_board, lan, manifest):
    name, _, items = announced(lan, production_board, manifest)
    assert name == "Invalid EEPROM"
    assert items.keys() == {"v", "i", "t", "b", "fr"}


def foreign_server(server):
    with pytest.raises(OSError):
        server.next_session(Identity.self_signed("foreign root"))


def foreign_release(server):
    with server.next_session() as session, pytest.raises((boot_server.Refused, OSError)):
        session.boot(files_of(hello().sign(Identity.self_signed("foreign root"))))


def endless_frame(server):
    with server.next_session() as session, pytest.raises(OSError):
        session.expect_greeting()
        session.tls.sendall(struct.pack(">I", 0xFFFFFFFF))
        session.expect_success()


def close_in_mid_body(server):
    *described, (name, firmware) = files_of(hello(padding=40_000).sign(Secrets().root())).items()
    with server.next_session() as session:
        session.expect_greeting()
        for file in described:
            session.send_file(*file)
        session.tls.sendall(boot_server.command("boot_file", name=f"/{name}", size=len(firmware)) + firmware[:20_000])


BAD_SERVERS = [foreign_server, foreign_release, endless_frame, close_in_mid_body]


def boot_with_a_length_split_over_two_records(server):
    with server.next_session() as session:
        session.expect_greeting()
        for file in files_of(hello().sign(Secrets().root())).items():
            session.send_file(*file)
        frame = boot_server.command("boot_quit", respond=True)
        session.tls.sendall(frame[:2])
        session.tls.sendall(frame[2:])
        session.expect_success()


def test_twenty_bad_servers_start_no_code_and_cost_no_memory_and_then_a_good_one_boots(production_board, lan):
    server = Server(lan)
    with Probe(states=["tovra::startEthLink"], chunks=True, prefix=lan.prefix) as probe:
        run = lan.plug_in(production_board, *probe.options, warp=True, until=HELLO)
        for misbehave in 5 * BAD_SERVERS:
            misbehave(server)
            assert run.expect(RETRYING, "handoff") == RETRYING
        boot_with_a_length_split_over_two_records(server)
        assert run.wait() == 0 and not run.complaints

    # The first round makes the pools.
    assert len(probe.states()) == 21
    assert len({state["packets"] for state in probe.states()[1:]}) == 1
    _, first, *later = probe.states()
    assert all(heap_growth(first, state) <= 0 for state in later)
    probe.check_stacks("Networking Thread", "BootServerBeaconListener Thread", "tcp/ipd")


def test_the_flash_has_its_turn_after_a_bad_server(production_board, lan):
    production_board.install(hello().sign(Secrets().root()))
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    foreign_server(Server(lan))
    assert run.wait() == 0
    assert "Trying to boot from flash" in run.console


def test_a_server_that_offers_only_a_suite_without_encryption_is_refused(production_board, lan, tmp_path):
    """Another TLS implementation is the server, and finds none of its suites in what the board offers. It reads its
    commands from its input, and stops when that ends."""
    production_board.install(hello().sign(Secrets().root()))
    identity = Secrets().root().issue("server")
    (tmp_path / "server.pem").write_bytes(identity.pem + identity.key_pem)
    port = 4433
    openssl = lan.spawn(
        "openssl", "s_server", "-accept", port, "-naccept", "1", "-tls1_2", "-cert", tmp_path / "server.pem",
        "-cipher", "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0", stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
    )
    while openssl.stdout.readline() not in ("ACCEPT\n", ""):
        pass
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    server = Server(lan)
    for _ in range(10 * PATIENCE):
        server.announce(port)
        with contextlib.suppress(subprocess.TimeoutExpired):
            openssl.wait(0.1)
            break
    assert "no shared cipher" in openssl.stdout.read()
    assert run.wait() == 0
    assert run.console.index("Trying to boot from flash") > run.console.index("Boot from network address")


def test_a_server_that_falls_silent_gives_the_flash_its_turn_after_a_minute(production_board, lan):
    production_board.install(hello().sign(Secrets().root()))
    # Idle time is skipped, so the minute of silence passes in a few seconds.
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    with Server(lan).next_session() as session:
        session.expect_greeting()
        failure = run.expect("timed out")
    assert run.wait() == 0
    assert run.console.index("Trying to boot from flash") > run.console.index(failure)
    silence = run.time_of("Exception occured in zelt::remote_boot") - run.time_of("Boot from network address")
    assert 60 <= silence < 70


def test_a_frame_costs_no_allocation(production_board, lan):
    server = Server(lan)

    def allocations(padding):
        with Probe(states=["zelt::tls_comm::connect"], counts=["__wrap__malloc_r"], prefix=lan.prefix) as probe:
            run = lan.plug_in(production_board, *probe.options, until=HELLO)
            with server.next_session() as session:
                session.boot(files_of(hello(padding).sign(Secrets().root())))
            assert run.wait() == 0
        return probe.calls()

    # The larger release takes 700 frames more.
    assert 0 < allocations(1_000_000) < allocations(0) + 70


# The rows of the shared table whose road through a boot server differs from the road from flash: where the manifest
# comes whole in one frame, and where the server, not the manifest, chooses the order of the components.
NETWORK_ROWS = [
    "a component named twice",
    "components twice, the good list first",
    "a NUL and more text after the manifest",
    "a name with a double slash",
]


def test_a_boot_server_gets_the_verdicts_of_the_flash_and_the_manifest_sets_the_entry(production_board, lan):
    """One run: each refused release is a round that ends in a retry; the last one starts."""
    secrets, firmware = Secrets(), built("images/hello.bin").read_bytes()
    server = Server(lan)
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    for row in NETWORK_ROWS:
        refusal = release_cases.ROWS[row].verdict
        files = files_of(release_cases.ROWS[row].make(secrets, firmware))
        seen = len(run.console)
        with server.next_session() as session, pytest.raises(boot_server.Refused):
            session.boot(files)
        assert run.expect(RETRYING, "handoff") == RETRYING, row
        assert refusal.board in run.console[seen:], row
    # The firmware comes first and the other flat binary last: the manifest's order still makes the firmware the entry.
    files = files_of(release_cases.ROWS["two flat binaries, the firmware last in the manifest"].make(secrets, firmware))
    order = [name for name in files if name.startswith(STEM)] + ["firmware.bin", "other.bin"]
    with server.next_session() as session:
        session.boot({name: files[name] for name in order})
    assert run.expect("handoff to 0x00100000", "handoff to 0x00200000") == "handoff to 0x00100000"
    assert run.wait() == 0


# The rows of the shared table at the board's bounds on sizes, one byte past each, with the network boot's reason: a
# META file is refused as its size is announced, and a component as its buffer is asked for.
BOUND_ROWS = {
    "a manifest of 1 MiB and a byte": "peer announces 1048577 bytes, the limit is 1048576",
    "a signature of 1 MiB and a byte": "peer announces 1048577 bytes, the limit is 1048576",
    "a certificate file of 1 MiB and a byte": "peer announces 1048577 bytes, the limit is 1048576",
    "a bundle file of 1 MiB and a byte": "peer announces 1048577 bytes, the limit is 1048576",
    "a bitstream of 20 MiB and a byte": "Cannot allocate a buffer for 20971521 bytes",
}


def test_a_boot_server_meets_the_bounds_of_the_flash(production_board, lan):
    """One run: a round for each release one byte past a bound, which ends in a retry; then the largest buffer under
    the largest dictionary, which starts."""
    secrets, firmware = Secrets(), built("images/hello.bin").read_bytes()
    server = Server(lan)
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    for row, reason in BOUND_ROWS.items():
        seen = len(run.console)
        with server.next_session() as session, pytest.raises(boot_server.Refused):
            session.boot(files_of(release_cases.ROWS[row].make(secrets, firmware)))
        assert run.expect(RETRYING, "handoff") == RETRYING, row
        assert reason in run.console[seen:], row
    largest = release_cases.ROWS["a bitstream of 20 MiB under an LZMA dictionary of 16 MiB"].make(secrets, firmware)
    with server.next_session() as session:
        session.boot(files_of(largest))
    assert run.expect("handoff", RETRYING) == "handoff"
    assert run.wait() == 0


def test_a_boot_server_hears_why_a_release_is_refused_where_the_network_boot_differs(production_board, lan, tmp_path):
    """One run: each release is a round whose last answer gives the refusal and ends in a retry; `serve` refuses to
    send it, for the same reason. The flash's verdicts are the shared table's."""
    secrets, firmware = Secrets(), built("images/hello.bin").read_bytes()
    server = Server(lan)
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    for row, (make, _, answer, tool) in standard_cases.NETWORK_ROWS.items():
        folder = make(secrets, firmware).write(tmp_path / f"release{len(list(tmp_path.iterdir()))}")
        seen = len(run.console)
        # What `serve` would send: what the manifest names, in its order.
        with server.next_session() as session, pytest.raises(boot_server.Refused, match=answer):
            session.boot(boot_server.release_files(folder))
        assert run.expect(RETRYING, "handoff") == RETRYING, row
        assert answer in run.console[seen:], row
        with pytest.raises(verification.Refused, match=tool):
            verification.check(folder, secrets.root_certificate, network=True)
    with server.next_session() as session:
        session.boot(files_of(hello().sign(secrets.root())))
    assert run.wait() == 0


def test_a_served_firmware_that_spins_with_interrupts_open_is_reset_and_the_next_round_boots(production_board, lan):
    """The firmware turns the interrupt controller on before it has vectors of its own, while the network that served
    it floods the board. No interrupt of the boot loader's reaches it, no frame is written into memory, the watchdog
    resets the board, and the next round of the network boot starts what the server sends then."""
    secrets, server = Secrets(), Server(lan)
    flood = spinning.Flood(lan)
    run = lan.plug_in(production_board, warp=True, until=HELLO)
    with server.next_session() as session:
        session.boot(files_of(spinning.spinning().sign(secrets.root())))
    spinning.spun_until_the_watchdog(run, while_spinning=flood)
    assert flood.sent > 1000
    run.expect(LISTENING)
    with server.next_session() as session:
        session.boot(files_of(hello().sign(secrets.root())))
    assert run.wait() == 0 and not run.complaints
