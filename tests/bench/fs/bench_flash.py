import re

from support.virtual_board import tovractl

FILE_SIZE = 4 << 20
VOLUME_SIZE = 23965 * 512


def test_flash_read_and_write(board, record, tmp_path):
    # Every block has been used, so that the file system has to erase as the floor does.
    for size in (11 << 20, 11 << 20, 0):
        (tmp_path / "file").write_bytes(bytes(size))
        tovractl("board", "put", board.folder, tmp_path / "file", "/flash0/file")

    run = board.run_target_test("fs_transfer_bench")
    programmed, erases = map(int, re.search(r"qspi0: \d+ programs of (\d+) bytes, (\d+) erases", str(run.notes)).groups())
    remarks = {"read": "", "write": f"{programmed / FILE_SIZE:.3f} bytes programmed for each byte written, {erases} erases"}
    for kind, remark in remarks.items():
        value, floor = (run.number(f"{kind} {what}") / 1e6 for what in ("file", "floor"))
        record(f"flash_{kind}", value, floor=floor, target=1.25 * floor, unit="s", remark=remark)


def test_mount_full(new_board, record, tmp_path):
    seconds = {}
    for count in (125, 250, 500, 1000):
        files = tmp_path / f"files{count}"
        files.mkdir()
        for number in range(count):
            (files / f"file{number}").write_bytes(bytes(VOLUME_SIZE * 9 // 10 // count))
        board = new_board()
        # Twice, so that the translation layer is as full of old sectors as that of a board in service.
        for _ in range(2):
            tovractl("board", "put", board.folder, files, "/flash0")
        run = board.run_target_test("fs_mount_bench")
        assert run.number("percent full") >= 90
        seconds[count] = run.number("mount time") / 1e6

    remark = ", ".join(f"{count} files {value:.4f} s" for count, value in seconds.items())
    record("mount_full", seconds[500], target=1.0, unit="s", remark=remark)
