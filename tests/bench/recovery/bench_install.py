import os

from support.recovery import connect, hello, served_address
from tovractl.network import update

UPDATE_SIZE = 4 << 20
# Updates before the aged one, so that every block of flash0 has been written: each puts its release where the last
# one was removed, and the volume holds about three.
AGEING_UPDATES = 4
# 100 Mbit/s, of which full frames carry 1460 bytes of TCP payload in every 1538 on the wire.
LINK_BYTES_PER_SECOND = 11.8e6


def test_install_ethernet(new_board, lan, record, tmp_path):
    # The target is set by the board's own writing of one file of that size, which leaves out the four small ones.
    own_write = new_board("--security", "enforced").run_target_test("fs_transfer_bench").number("write file") / 1e6

    files = update.release_files(hello(os.urandom(UPDATE_SIZE)).write(tmp_path / "release"))
    run = lan.plug_in(new_board("--security", "enforced"), image="recovery")
    address = served_address(lan, run)
    update.install(connect(lan, address), files)
    # The board says nothing at the end of an update, so a second connection marks it.
    connect(lan, address)
    for _ in range(2):
        run.expect("Started waiting for data")
    run.stop()

    start, end = (event.seconds for event in run.timeline if "accepted the client" in event.text)
    # The chips program while the link carries the next bytes, so the longer of the two bounds it.
    flash = run.flash_busy_seconds()
    link = sum(map(len, files.values())) / LINK_BYTES_PER_SECOND
    remark = (
        f"the flash was busy for {flash:.2f} s, the link for {link:.2f} s, the board's own writing took "
        f"{own_write:.2f} s; the board's clock follows the wall clock while it waits, so a loaded host adds to this"
    )
    floor = max(flash, link)
    record("install_ethernet", end - start, floor=floor, target=1.25 * own_write, unit="s", remark=remark)

    run = lan.plug_in(new_board("--security", "enforced"), image="recovery")
    address = served_address(lan, run)
    for number in range(AGEING_UPDATES + 1):
        # The board serves one session at a time.
        with connect(lan, address) as client:
            update.install(client, release(number, tmp_path))
        run.expect("Started waiting for data")
    connect(lan, address)
    run.expect("Started waiting for data")
    run.stop()
    *_, start, end = (event.seconds for event in run.timeline if "accepted the client" in event.text)
    remark = f"the same update after {AGEING_UPDATES} others, when every block of flash0 has been written"
    record("install_ethernet_aged", end - start, target=1.25 * own_write, unit="s", remark=remark)


def release(number, folder):
    return update.release_files(hello(os.urandom(UPDATE_SIZE)).write(folder / f"aged{number}"))
