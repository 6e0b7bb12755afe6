"""The power fails while the main image writes to flash or the EEPROM. Updates have their cuts in their own files."""
import collections
import contextlib
import shutil
import struct
import threading
import zlib

import pytest

from support import SOAKING
from support.fallback_board import bus_release
from support import flash_reader
from support.key_store import BACKUP, KEY_STORE
from support.power_cuts import check_no_fatal_stop, commit_operations, coverage, cuts, flash_operations
from support.probe import Probe
from tovractl import eeprom, flash
from tovractl.board import Board
from tovractl.hsbus import update
from tovractl.middleware.wire import ProtocolError
from tovractl.paths import built
from tovractl.security.release import Release, encryption_keys
from tovractl.security.secrets_folder import Secrets
from tovractl.storage.client import StorageClient

HELLO = "Hello from the installed firmware"
WAITING = "Waiting for user firmwareupdate..."
FORMATTING_FLASH0 = "VOL: flash0\nis unformatted"

pytestmark = pytest.mark.soak


def test_a_cut_during_a_normal_boot_leaves_the_release_and_the_key_store(new_board, tmp_path):
    board = new_board("--security", "enforced")
    secrets = Secrets()
    # Only the key store has this release's key.
    release = Release(key=encryption_keys(secrets)["store"])
    board.install(release.add_firmware(built("images/hello.bin").read_bytes(), 0x100000).sign(secrets.root()))
    board.put("/flash0/startup.mon", b"4 0 50665")
    before = shutil.copytree(board.folder, tmp_path / "before")

    with Probe() as probe:
        operations = flash_operations(board.run(*probe.options, until=HELLO))
    probe.check_stacks()
    tried = cuts(operations, sample=4)
    for cut in tried:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=HELLO, status=3)
        assert board.run(until=HELLO).number("Decremented boot counter to") in (2, 3), cut
    print(f"normal boot: {coverage(tried, operations)}")


def volume_files(board) -> dict[str, bytes]:
    """Both flash volumes, read by a reader that shares nothing with the image."""
    return flash_reader.volume_files(board.folder)


# What the chips hold before the first start: nothing, or on flash1 the backup of the key store that a factory wrote.
FACTORY_LEFT = ["nothing", "a key-store backup"]
FIRST_BOOT_SHARES = 4 if SOAKING else 1
FIRST_BOOT_MOST_CUTS = 240


@pytest.mark.parametrize("share", range(FIRST_BOOT_SHARES))
@pytest.mark.parametrize("left", FACTORY_LEFT)
def test_a_cut_during_the_first_boot_on_blank_chips_leaves_a_board_that_takes_a_release_and_boots_it(
    new_board, fallback, tmp_path, left, share
):
    board = new_board("--security", "enforced")
    # The formats erase every block, in board time that follows the wall clock once the bus has a host.
    board.configure("flash", block_us=500)
    if left == "nothing":
        flash.fit_blank_chips(Board.open(board.folder), 2 * [flash.DEFAULT_CHIP])
        factory, key = {}, ""
    else:
        factory = {BACKUP: volume_files(board)[BACKUP]}
        chip = board.folder / "qspi0.bin"
        chip.write_bytes(b"\xff" * chip.stat().st_size)
        key = "store"
    # With the backup, only a key store that was restored whole lets the release start.
    files = bus_release(tmp_path / "release", key=key)
    expected = factory | {f"/flash0/{name}": data for name, data in files.items()}
    expected |= {KEY_STORE: factory[BACKUP]} if factory else {}
    before = shutil.copytree(board.folder, tmp_path / "before")

    with Probe(commits=True) as probe:
        first_boot = board.run(*probe.options, until=WAITING)
    assert FORMATTING_FLASH0 in first_boot.console
    operations, commits = flash_operations(first_boot), commit_operations(probe, first_boot)
    sweep = cuts(operations, sample=2, most=FIRST_BOOT_MOST_CUTS, commits=commits)

    outcomes = collections.Counter()
    for cut in sweep[share::FIRST_BOOT_SHARES]:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=WAITING, status=3)
        device = fallback(board)
        update.install(StorageClient(device.route), files)
        device.switch_off()
        check_no_fatal_stop(device.run)
        stored = volume_files(board)
        stored.pop("/flash0/startup.mon", None)  # the boot counter, which the update sets
        assert stored == expected, cut
        board.run(until=HELLO)
        outcomes["formatted again" if FORMATTING_FLASH0 in device.run.console else "mounted"] += 1
    print(f"first boot, {left} left: {coverage(sweep, operations, commits=commits)}; share {share}: {dict(outcomes)}")


GLOBAL_EEPROM, LOCAL_EEPROM, OPERATING_DATA = 101, 201, 203


def eeprom_files(client: StorageClient) -> list:
    return [client.listing(fpi) for fpi in (GLOBAL_EEPROM, LOCAL_EEPROM, OPERATING_DATA)]


def test_a_cut_in_any_eeprom_write_of_the_first_start_leaves_its_files_and_an_eeprom_that_can_be_formatted(
    new_board, fallback, tmp_path
):
    board = new_board("--security", "enforced")
    before = shutil.copytree(board.folder, tmp_path / "before")
    with Probe(commits=True) as probe:
        board.run(*probe.options, until=WAITING)
    writes = probe.eeprom_operations()
    assert writes, "the first start writes nothing to the EEPROM"
    device = fallback(board)
    started = eeprom_files(StorageClient(device.route))
    device.switch_off()

    for cut in writes:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=WAITING, status=3)
        device = fallback(board)
        client = StorageClient(device.route)
        assert eeprom_files(client) == started, cut
        client.prepare()
        client.format_eeprom(eeprom.LOCAL_PARTITION_SIZE, eeprom.CAPACITY - eeprom.LOCAL_PARTITION_SIZE - 12)
        device.switch_off()
        check_no_fatal_stop(device.run)
    print(f"first start: {len(writes)} cuts of {len(writes)} EEPROM writes, all of them")


def format_without_answer(client: StorageClient, sizes):
    """The power fails during the format, so its answer never comes."""
    with contextlib.suppress(ProtocolError):
        client.format_eeprom(*sizes)


def test_a_cut_in_any_eeprom_write_of_a_format_leaves_the_old_files_or_an_empty_new_table(new_board, fallback, tmp_path):
    board = new_board("--security", "enforced")
    board.run(until=WAITING)
    before = shutil.copytree(board.folder, tmp_path / "before")
    sizes = (eeprom.LOCAL_PARTITION_SIZE + 100, eeprom.CAPACITY - eeprom.LOCAL_PARTITION_SIZE - 100 - 12)
    with Probe(commits=True) as probe:
        device = fallback(board, *probe.options)
        client = StorageClient(device.route)
        old = eeprom_files(client)
        client.prepare()
        client.format_eeprom(*sizes)
        new = eeprom_files(client)
        device.switch_off()
    writes = probe.eeprom_operations()
    assert writes and old != new

    for cut in writes:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        device = fallback(board, "--cut-power-at", cut)
        client = StorageClient(device.route)
        client.prepare()
        threading.Thread(target=format_without_answer, args=(client, sizes), daemon=True).start()
        assert device.run.wait() == 3, cut
        device.switch_off()
        device = fallback(board)
        client = StorageClient(device.route)
        assert eeprom_files(client) in (old, new), cut
        client.prepare()
        client.format_eeprom(*sizes)
        assert eeprom_files(client) == new, cut
        device.switch_off()
        check_no_fatal_stop(device.run)
    print(f"format: {len(writes)} cuts of {len(writes)} EEPROM writes, all of them")


def test_a_cut_in_any_eeprom_write_that_restores_the_operating_data_keeps_them(new_board, fallback, tmp_path):
    records = b"".join(struct.pack("<IBBHi", number, 4, 0xFF, 1, -number) for number in range(12))
    board = new_board("--security", "enforced")
    chip = board.folder / eeprom.FILE
    trailer = struct.pack("<4sII", b"tbdm", zlib.crc32(records), len(records))
    # The main copy is damaged: the start copies the backup over it.
    damaged = records + trailer + records[::-1] + trailer
    chip.write_bytes(chip.read_bytes()[: -len(damaged)] + damaged)
    before = shutil.copytree(board.folder, tmp_path / "before")
    with Probe(commits=True) as probe:
        board.run(*probe.options, until=WAITING)
    writes = probe.eeprom_operations()
    assert writes and chip.read_bytes().endswith(records + trailer + records + trailer)

    for cut in writes:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=WAITING, status=3)
        device = fallback(board)
        assert StorageClient(device.route).read(OPERATING_DATA, 1) == records, cut
        device.switch_off()
        check_no_fatal_stop(device.run)
    print(f"operating data restored: {len(writes)} cuts of {len(writes)} EEPROM writes, all of them")
