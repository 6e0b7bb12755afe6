import os

from support.recovery import connect, hello, served_address
from tovractl.network import update

UPDATE_SIZE = 4 << 20


def test_install_ethernet(new_board, lan, record, tmp_path):
    # The board's own writing of one file of that size, which leaves out the four small ones.
    floor = new_board("--security", "enforced").run_target_test("fs_transfer_bench").number("write file") / 1e6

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
    remark = "the board's clock follows the wall clock while it waits, so a loaded host adds to this"
    record("install_ethernet", end - start, floor=floor, target=1.25 * floor, unit="s", remark=remark)
