import os
import re
import shutil

from support.aged_board import PREPARED
from support.recovery import connect, hello, served_address
from tovractl.network import update

UPDATE_SIZE = 4 << 20
# Updates before the aged one, so that every block of flash0 has been written: each puts its release where the last
# one was removed, and the volume holds about three.
AGEING_UPDATES = 4
# 100 Mbit/s, of which full frames carry 1460 bytes of TCP payload in every 1538 on the wire.
LINK_BYTES_PER_SECOND = 11.8e6


def flash_work(run) -> tuple[int, int, int]:
    """The programs, the bytes programmed and the erases of both chips, as their models noted them."""
    counts = re.findall(r"qspi\d: (\d+) programs of (\d+) bytes, (\d+) erases", " ".join(run.notes))
    return tuple(sum(int(chip[what]) for chip in counts) for what in range(3))


def start_up_work(new_board, lan, board) -> tuple[int, int, int]:
    """The flash work that the board does in recovery before it accepts its first client, which no update's time
    holds, its preparation of flash0 included: seen on a copy, so that the board stays as it was."""
    copy = new_board()
    shutil.rmtree(copy.folder)
    shutil.copytree(board.folder, copy.folder)
    run = lan.plug_in(copy, image="recovery")
    address = served_address(lan, run)
    run.expect(PREPARED)
    connect(lan, address)
    run.expect("accepted the client")
    run.stop()
    return flash_work(run)


def floor_of(run, start_up, bare, link: float) -> tuple[float, str]:
    """The update's work on the chips through the driver, each program and erase at least as long as the bare
    driver's shortest, with the status polls that follow it; or the link, when that is longer: the chips work while
    it carries the next bytes."""
    programs, programmed, erases = (whole - before for whole, before in zip(flash_work(run), start_up))
    word = bare.number("word programs floor") / bare.number("programs of a word") / 1e6
    erase = bare.number("block erase floor") / 1e6
    flash = programs * word + erases * erase
    remark = (
        f"{start_up[0]} programs and {start_up[2]} erases before it, at the start and while the board waited; "
        f"{programs} programs of {programmed} bytes at {word * 1e3:.3f} ms, {erases} erases at {erase:.3f} s: "
        f"{flash:.2f} s; the chips were busy for {run.flash_busy_seconds():.2f} s, the link for {link:.2f} s"
    )
    return max(flash, link), remark


def test_install_ethernet(new_board, lan, record, tmp_path):
    # The target is set by the board's own writing of one file of that size, which leaves out the four small ones.
    bare = new_board("--security", "enforced").run_target_test("fs_transfer_bench")
    own_write = bare.number("write file") / 1e6

    files = update.release_files(hello(os.urandom(UPDATE_SIZE)).write(tmp_path / "release"))
    seconds, floor, remark = timed_install(new_board, lan, new_board("--security", "enforced"), bare, files)
    remark += (
        f"; the board's own writing took {own_write:.2f} s; the board's clock follows the wall clock while it waits, "
        "so a loaded host adds to this"
    )
    record("install_ethernet", seconds, floor=floor, target=1.25 * own_write, unit="s", remark=remark)

    board = new_board("--security", "enforced")
    run = lan.plug_in(board, image="recovery")
    address = served_address(lan, run)
    for number in range(AGEING_UPDATES):
        # The board serves one session at a time.
        with connect(lan, address) as client:
            update.install(client, release(number, tmp_path))
        run.expect("Started waiting for data")
    run.stop()
    # A run of its own, so that the chips' notes count the aged update alone.
    seconds, floor, remark = timed_install(new_board, lan, board, bare, release(AGEING_UPDATES, tmp_path))
    remark = f"the same update after {AGEING_UPDATES} others, when every block of flash0 has been written; {remark}"
    record("install_ethernet_aged", seconds, floor=floor, target=1.25 * own_write, unit="s", remark=remark)


def timed_install(new_board, lan, board, bare, files):
    """The seconds from the board's acceptance of the client to the end of the update, its floor and the remark on it.
    The client comes once the board has made flash0 ready, as it finds a board that has waited for it."""
    start_up = start_up_work(new_board, lan, board)
    run = lan.plug_in(board, image="recovery")
    address = served_address(lan, run)
    run.expect(PREPARED)
    update.install(connect(lan, address), files)
    # The board says nothing at the end of an update, so a second connection marks it.
    connect(lan, address)
    for _ in range(2):
        run.expect("Started waiting for data")
    run.stop()
    start, end = (event.seconds for event in run.timeline if "accepted the client" in event.text)
    floor, remark = floor_of(run, start_up, bare, sum(map(len, files.values())) / LINK_BYTES_PER_SECOND)
    return end - start, floor, remark


def release(number, folder):
    return update.release_files(hello(os.urandom(UPDATE_SIZE)).write(folder / f"aged{number}"))
