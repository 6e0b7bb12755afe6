"""tovractl as the way to a running board."""
import signal
import socket
import subprocess

import pytest

from support.virtual_board import PATIENCE, target_image, tovractl
from tovractl.paths import built

BANNER = "UCOS - uC/OS Init Started.\nUCOS - UCOS init done\n"


@pytest.mark.parametrize("image, clock", [("main", "warp"), ("recovery", "real")])
def test_both_images_start_from_the_reset_vector(board, image, clock):
    assert board.run("--clock", clock, image=image, until="init done").console == BANNER
    assert built(f"images/tovra_{image}.bin").read_bytes()[:4] == bytes.fromhex("18f09fe5")


def test_board_time_is_repeatable(board):
    runs = [board.run_target_test("kernel_test").time_of("target tests") for _ in range(2)]
    assert runs[0] == pytest.approx(runs[1], abs=1e-6)


def test_a_text_that_never_comes_ends_with_status_1(board):
    tovractl("board", "run", board.folder, "--image", target_image("start_test"), "--until", "never", "--timeout", 1, status=1)


FORMATTED = "Volume flash1 size"


@pytest.mark.parametrize(
    "cut, until, timeout, status, line",
    [
        (3, FORMATTED, PATIENCE, 3, "the power was cut during operation 3"),
        (10**6, FORMATTED, PATIENCE, 0, f"the power was not cut: {FORMATTED!r} appeared before operation 1000000"),
        (10**6, "never", 1, 1, "stopped after 1 s, before operation 1000000: the power was not cut"),
    ],
)
def test_a_run_with_a_power_cut_says_whether_the_cut_came(board, tmp_path, cut, until, timeout, status, line):
    timeline = tmp_path / "timeline"
    options = ["--cut-power-at", cut, "--until", until, "--timeout", timeout, "--timeline", timeline]
    assert tovractl("board", "run", board.folder, *options, status=status).stderr == f"tovractl: {line}\n"
    notes = [row.split("\t")[2] for row in timeline.read_text(errors="replace").splitlines() if "\tboard\t" in row]
    assert (f"power cut during operation {cut}" in notes) == (status == 3)


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_run_that_is_told_to_stop_ends_with_status_130_and_says_so(board, signal_number):
    for moment in ("UCOS init done", "Waiting for user firmwareupdate..."):
        run = board.start()
        run.expect(moment)
        run.stop(signal_number)
        assert (run.status, run.errors) == (130, "tovractl: stopped: the board was switched off\n"), moment


@pytest.mark.parametrize(
    "arguments",
    [
        "board",
        "board new {board}",
        "board run {board}/missing",
        "board run {board} --clock sundial",
        "board run {board} --image missing.elf",
        "board run {board} --image {board}/board.json",
    ],
)
def test_bad_usage_gets_one_line(board, arguments):
    result = tovractl(*arguments.format(board=board.folder).split(), status=2)
    assert len(result.stderr.splitlines()) == 1


def test_gdb_stops_the_image_at_a_breakpoint(board):
    with socket.create_server(("127.0.0.1", 0)) as unused:
        port = unused.getsockname()[1]
    board.start("--gdb", port)
    commands = [f"set tcp connect-timeout {PATIENCE}", f"target remote 127.0.0.1:{port}", "break startup", "continue"]
    gdb = ["gdb-multiarch", "-batch", "-nx", built("images/tovra_main.elf"), *(f"-ex={line}" for line in commands)]
    assert "Breakpoint 1, startup ()" in subprocess.run(gdb, capture_output=True, text=True, timeout=PATIENCE).stdout


def test_a_setting_that_no_part_of_the_board_knows_is_refused(board):
    board.configure("fuses", jtag_disable=True)
    result = tovractl("board", "run", board.folder, "--until", "Hello", "--timeout", 5, status=2)
    assert result.stderr == f"tovractl: {board.folder}/board.json has settings that no part of the board knows: fuses.jtag_disable\n"


@pytest.mark.parametrize("command", ["board new {folder}", "release new {folder} --firmware {firmware}"])
def test_a_new_board_or_release_is_made_in_a_folder_of_its_own(tmp_path, command):
    folder = tmp_path / "made"
    (folder / "META").mkdir(parents=True)
    (folder / "META" / "stale").write_bytes(b"left over")
    result = tovractl(*command.format(folder=folder, firmware=built("images/hello.bin")).split(), status=2)
    assert result.stderr == f"tovractl: {folder} is not empty: name a new folder, or remove this one first\n"
    assert [path.name for path in folder.rglob("*")] == ["META", "stale"]
