"""The main image boots what it should from flash, and starts nothing else."""
import hashlib
import os
import random

import pytest

from support import SOAKING, credential_cases, release_cases
from support.release_cases import FLAWS
from support.key_store import KEY_STORE
from support.virtual_board import tovractl
from tovractl.board import Board
from tovractl.paths import built
from tovractl.security import factory, key_store, verification
from tovractl.security.certificates import Identity
from tovractl.security.release import STEM, Release, encryption_keys
from tovractl.security.secrets_folder import Secrets

HELLO = "Hello from the installed firmware"
FALLBACK = "Starting fallback mode"
MODES = ["software", "hardware", "enforced"]
ADDRESS = 0x100000


@pytest.fixture(scope="module")
def secrets():
    return Secrets()


def hello(address=ADDRESS, **encoding) -> Release:
    return Release(**encoding).add_firmware(built("images/hello.bin").read_bytes(), address)


def install_hello(board, tmp_path, *options, firmware="images/hello.bin"):
    tovractl("release", "new", tmp_path / "release", "--firmware", built(firmware), *options)
    tovractl("board", "put", board.folder, tmp_path / "release", "/flash0")


def expect_boot(board):
    return board.run(until=HELLO)


def expect_refusal(board, reason):
    """The fallback mode is only entered in place of a handoff."""
    run = board.run(until=FALLBACK)
    assert reason in run.console
    assert "handoff" not in run.console
    return run


def test_signed_compressed_encrypted_release_with_a_bitstream_boots_in_the_enforced_mode(new_board, tmp_path):
    board = new_board("--security", "enforced")
    bitstream = tmp_path / "logic.bit"
    bitstream.write_bytes(os.urandom(50_000) + bytes(150_000))
    install_hello(board, tmp_path, "--bitstream", bitstream, "--compress", "--encrypt", "--key", "store")
    run = expect_boot(board)
    assert "Upgrading security mode to enforced" in run.console
    assert f"bitstream {hashlib.sha256(bitstream.read_bytes()).hexdigest()}" in run.notes
    assert "Started in ARM state, MMU on, interrupts masked, watchdog running" in run.console


def test_odd_entry_starts_in_thumb_state(board, tmp_path):
    install_hello(board, tmp_path, "--address", hex(ADDRESS + 1), firmware="arm/target_tests/hello_thumb.bin")
    assert "Started in Thumb state" in expect_boot(board).console


def test_firmware_that_never_kicks_the_watchdog_is_reset(board, tmp_path):
    install_hello(board, tmp_path)
    run = board.start()
    run.expect(HELLO)
    run.expect(HELLO)
    run.stop()
    assert 9 <= run.time_of("reset by the watchdog") - run.time_of(HELLO) <= 10.1


def test_firmware_that_lets_the_boot_loaders_interrupts_in_is_still_reset_by_the_watchdog(board, tmp_path):
    install_hello(board, tmp_path, firmware="arm/target_tests/open_interrupts.bin")
    run = board.start()
    run.expect("Waiting with interrupts open")
    run.expect("Waiting with interrupts open")
    run.stop()
    assert 9 <= run.time_of("reset by the watchdog") - run.time_of("Waiting with interrupts open") <= 10.1


def test_five_boots_count_down_and_the_sixth_falls_back(board, tmp_path):
    install_hello(board, tmp_path)
    counters = []
    for _ in range(5):
        expect_boot(board)
        counters.append(board.get("/flash0/startup.mon").decode().strip())
    assert [counter[0] for counter in counters] == list("43210")
    assert (counters[0], counters[-1]) == ("4 0 50665", "0 0 3864")
    assert "Trying to boot" not in expect_refusal(board, "Checking Boot counter").console


@pytest.mark.parametrize("bitstream", [False, True], ids=["firmware only", "with a bitstream"])
def test_a_count_that_cannot_be_written_starts_the_firmware_only_after_fallback_mode(board, secrets, bitstream):
    release = hello().add_bitstream(bytes(1000)) if bitstream else hello()
    board.install(release.sign(secrets.root()))
    board.fill("/flash0/filler{}")
    run = board.run(until=HELLO)
    assert "Failed to create Boot Monitor file" in run.console
    assert run.console.index("Waiting for user firmwareupdate Timeout!") < run.console.index("handoff")
    assert run.console.count("handoff") == 1
    # Fallback mode runs in the first-stage loader's design, and the logic is reset only for the attempt after it.
    resets = [event.seconds for event in run.timeline if "PCAP:Fabric is Initialized done" in event.text]
    assert len(resets) == int(bitstream)
    assert all(run.time_of("Waiting for user firmwareupdate Timeout!") < reset for reset in resets)


def test_logic_that_does_not_configure_restarts_the_board_until_its_attempts_run_out_then_falls_back(board, secrets):
    board.configure("logic", fault="never-done")
    board.install(hello().add_bitstream(bytes(1000)).sign(secrets.root()))
    run = board.start()
    # The HS bus of fallback mode lies in the logic, which then holds no design: each attempt is counted before its
    # bitstream goes in, and a missing count allows five.
    for _ in range(5):
        run.expect("the attempt is counted")
        run.expect("Bitstream ready reported an exit, quit")
        run.expect("first-stage loader configures the logic again")
        run.expect("CAL: Running startup wrapper thread")
    # The first-stage loader's design is left alone from then on, and fallback mode can reach the bus.
    run.expect(FALLBACK)
    run.stop()
    assert not run.complaints
    assert "handoff" not in run.console


def genuine(secrets, **options):
    return hello(**options).sign(secrets.root())


def packed(secrets):
    return genuine(secrets, compress=True, key=encryption_keys(secrets)["default"])


def firmware():
    return built("images/hello.bin").read_bytes()


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("flaw", FLAWS)
def test_flawed_release(new_board, secrets, flaw, mode):
    make, reason, excused = FLAWS[flaw]
    board = new_board("--security", mode)
    board.install(make(secrets, firmware()))
    run = expect_boot(board) if excused and mode != "enforced" else expect_refusal(board, reason)
    assert ("security mode to" in run.console) == (mode != "hardware")


@pytest.mark.parametrize("case", ["delegation_by_policy", "delegation_by_extension"])
def test_delegated_signer_boots(new_board, secrets, case):
    board = new_board("--security", "enforced")
    board.install(hello().sign_as(*credential_cases.GRANTED[case](secrets.root())))
    expect_boot(board)


@pytest.mark.parametrize(
    "case",
    [
        "forged_credential",
        "forged_delegation_beside_a_genuine_one",
        "forged_delegation_behind_an_extension",
        "credential_not_yet_valid",
        "authorities_that_signed_each_other",
        "authorities_that_all_delegate_to_each_other",
    ],
)
def test_false_claim_is_refused_promptly(new_board, secrets, case):
    board = new_board("--security", "enforced")
    board.install(hello().sign_as(*credential_cases.REFUSED[case](secrets.root())))
    run = expect_refusal(board, "invalid certificate chain" if "signed_each" in case else "Boot authorization failed")
    assert run.time_of(FALLBACK) - run.time_of("Trying to boot") < 10


@pytest.mark.parametrize("planted", ["corrupt", "zero-keyed", "soft-keyed"])
def test_planted_key_store_does_not_open_the_enforced_mode(new_board, secrets, planted):
    """The soft pair is in every image, so whoever has read one can write a file under it."""
    foreign = Identity.self_signed("foreign")
    items = [(key_store.ItemType.CERTIFICATE, "root-ca", foreign.der)]
    contents = {
        "corrupt": os.urandom(500),
        "zero-keyed": key_store.encode(key_store.ZERO_KEYS, items),
        "soft-keyed": key_store.encode(key_store.soft_keys(secrets), items),
    }
    board = new_board("--security", "enforced")
    board.put(KEY_STORE, contents[planted])
    board.install(hello().sign(foreign))
    expect_refusal(board, "invalid certificate chain")
    board.install(genuine(secrets))
    expect_boot(board)


def test_master_secret_is_the_one_that_a_factory_computes(new_board, secrets):
    board = new_board("--security", "hardware")
    run = board.run_target_test("key_area_test")
    master = factory.master_secret(Board.open(board.folder).settings, secrets)
    assert f"digest of the master secret: {hashlib.sha256(master).hexdigest()}" in run.console


def test_key_store_of_one_board_fails_on_another(new_board, secrets):
    own, other = (new_board("--security", "enforced") for _ in range(2))
    other.put(KEY_STORE, own.get(KEY_STORE))
    for board in (own, other):
        board.install(genuine(secrets, key=encryption_keys(secrets)["store"]))
    expect_boot(own)
    assert "wrong key, or file corrupted" in expect_refusal(other, "enckey 'firmware' is not present").console


@pytest.mark.parametrize("section, fault", [("secure_element", {"fault": "absent"}), ("tag", {"silent": True})])
def test_without_its_keys_a_board_drops_to_software_unless_it_is_enforced(new_board, secrets, section, fault):
    hardware, enforced = (new_board("--security", mode) for mode in MODES[1:])
    for board in (hardware, enforced):
        board.configure(section, **fault)
        board.install(genuine(secrets))
    assert "Downgrading security mode to software" in expect_boot(hardware).console
    assert "cannot continue without cryptochip" in enforced.run(until="UNHANDLED std::exception").console


def test_switch_files_simulate_a_mode_and_show_the_log(board):
    board.install(hello().leave_unsigned())
    board.put("/flash0/keystore/debug", b"")
    board.put("/flash0/keystore/secmodesimu", b"enforced")
    assert "Atmel ATECC608B at 0xc0: opened\n" in expect_refusal(board, "Will not boot unsigned image").console
    # Longer than any file that the library reads whole.
    for tag in (b"enforced\n", b"enforced" + bytes(1 << 20)):
        board.put("/flash0/keystore/secmodesimu", tag)
        assert "Invalid security mode simulation tag erased" in expect_boot(board).console
    assert "simulation" not in expect_boot(board).console


@pytest.mark.parametrize("address, complaint", [("0x800000", "must lie"), ("0x27fff", "would overlap")])
def test_release_new_refuses_an_address_that_would_not_boot(tmp_path, address, complaint):
    options = ["--firmware", built("images/hello.bin"), "--address", address]
    assert complaint in tovractl("release", "new", tmp_path, *options, status=2).stderr


@pytest.mark.soak
@pytest.mark.parametrize("name", [f"{STEM}.mf", f"{STEM}.sig", f"{STEM}.crt", f"{STEM}.cpol", "firmware.bin"])
def test_a_changed_byte_is_refused_or_changes_nothing_that_runs(new_board, secrets, name):
    """The native test of the same name tries every byte."""
    board = new_board("--security", "enforced")
    release = hello(compress=True, key=encryption_keys(secrets)["default"]).sign(secrets.root())
    board.install(release)
    chance = random.Random(name)
    for _ in range(20 if SOAKING else 2):
        changed = bytearray(release.files[name])
        changed[chance.randrange(len(changed))] ^= chance.randrange(1, 256)
        board.put(f"/flash0/{name}", changed)
        board.put("/flash0/startup.mon", b"4 0 50665")
        run = board.start()
        outcome = run.expect(HELLO, FALLBACK)
        run.stop()
        assert outcome == FALLBACK or name.endswith(".cpol")
        assert "ABORT" not in run.console


def verdict(release, tmp_path, secrets, enforced=True):
    """What `install` and `board put` expect of a board: None when it starts the release, else the reason."""
    folder = release.write(tmp_path / f"release{len(list(tmp_path.iterdir()))}")
    try:
        verification.check(folder, secrets.root_certificate, enforced, dict(encryption_keys(secrets).values()))
    except verification.Refused as refusal:
        return str(refusal)
    return None


def test_the_tools_judge_a_release_as_the_board_does(tmp_path, secrets):
    """The board's verdicts are those of the tests above."""
    for name, case in credential_cases.GRANTED.items():
        assert verdict(hello().sign_as(*case(secrets.root())), tmp_path, secrets) is None, name
    for name, case in credential_cases.REFUSED.items():
        assert verdict(hello().sign_as(*case(secrets.root())), tmp_path, secrets), name
    for flaw, (make, _, excused) in FLAWS.items():
        assert verdict(make(secrets, firmware()), tmp_path, secrets), flaw
        assert (verdict(make(secrets, firmware()), tmp_path, secrets, enforced=False) is None) == excused, flaw
    assert verdict(packed(secrets), tmp_path, secrets) is None


def board_verdict(board, release) -> str | None:
    """None when the main image starts the release from flash, else its console."""
    board.install(release)
    run = board.start()
    outcome = run.expect(HELLO, FALLBACK)
    run.stop()
    assert "ABORT" not in run.console
    return None if outcome == HELLO else run.console


@pytest.mark.soak
@pytest.mark.parametrize("row", release_cases.ROWS)
def test_the_board_and_the_tools_agree_on_every_release(new_board, tmp_path, secrets, row):
    """The table's verdict on each release, from the main image on the board and from the tools' check."""
    case = release_cases.ROWS[row]
    release = case.make(secrets, firmware())
    expected = case.verdict
    tool = verdict(release, tmp_path, secrets)
    assert (tool is None) == (expected is None), tool
    assert expected is None or expected.tool in tool
    if SOAKING or case.sampled:
        board = board_verdict(new_board("--security", "enforced"), release)
        assert (board is None) == (expected is None), board
        assert expected is None or expected.board in board
