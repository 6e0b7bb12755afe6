import os
import re
import subprocess

import pytest

from support.virtual_board import PATIENCE, tovractl
from tovractl.paths import ROOT, built
from tovractl.security.certificates import Identity
from tovractl.security.release import STEM, Release
from tovractl.security.secrets_folder import Secrets, fill


def contents(folder) -> dict:
    return {path.relative_to(folder): path.is_file() and path.read_bytes() for path in folder.rglob("*")}


def test_what_was_put_comes_back_and_getting_changes_nothing(board, tmp_path):
    source = tmp_path / "source"
    (source / "META" / "empty directory").mkdir(parents=True)
    (source / "META" / "large").write_bytes(os.urandom(300_000))
    (source / "empty").touch()
    tovractl("board", "put", board.folder, source, "/flash0")
    tovractl("board", "put", board.folder, source / "META" / "large", "/dev/bootflash")
    before = contents(board.folder)

    tovractl("board", "get", board.folder, "/flash0", tmp_path / "copy")
    assert contents(tmp_path / "copy") == contents(source)
    tovractl("board", "get", board.folder, "/dev/bootflash", tmp_path / "boot")
    assert (tmp_path / "boot").read_bytes() == (source / "META" / "large").read_bytes().ljust(0x260000, b"\xff")
    assert "No such file" in tovractl("board", "get", board.folder, "/flash1/blank", tmp_path, status=1).stderr
    assert contents(board.folder) == before


@pytest.mark.parametrize(
    "chips, target, reason",
    [
        ("mx25l3233", "/flash1/new/file", "/flash1/new/file: No space left on device"),
        ("mx25l3233", "/flash0/file", "/flash0 does not mount"),
        ("is25lp128", "/tmp/file", "not below /flash0"),
        ("is25lp128", "/flash0/no*star", "Invalid argument"),
    ],
)
def test_a_put_that_fails_says_why_in_one_line(new_board, tmp_path, chips, target, reason):
    board = new_board("--flash", chips)
    (tmp_path / "file").write_bytes(bytes(4 << 20))
    result = tovractl("board", "put", board.folder, tmp_path / "file", target, status=1)
    assert reason in result.stderr and len(result.stderr.splitlines()) == 1
    tovractl("board", "get", board.folder, target, tmp_path / "half", status=1)


def test_the_image_formats_blank_chips_once_and_leaves_the_boot_area_alone(board):
    assert board.run(until="Volume flash1 size").console.count("Format succeeded") == 2
    assert "unformatted" not in board.run(until="Volume flash1 size").console
    assert (board.folder / "qspi0.bin").read_bytes()[:0x260000] == b"\xff" * 0x260000


def in_use(board) -> str:
    return (
        f"tovractl: the board {board.folder} is switched on, or another tovractl is changing it: "
        "switch it off, or wait\n"
    )


@pytest.mark.parametrize(
    "arguments",
    [
        "board put {board} {file} /flash0/put",
        "board get {board} /flash0 {copy}",
        "board new {board}",
        "board run {board}",
    ],
)
def test_a_running_board_holds_its_folder_against_every_other_command(board, tmp_path, arguments):
    (tmp_path / "file").write_bytes(b"data")
    settings = (board.folder / "board.json").read_bytes()
    run = board.start()
    run.expect("UCOS init done")
    command = arguments.format(board=board.folder, file=tmp_path / "file", copy=tmp_path / "copy").split()
    assert tovractl(*command, status=4).stderr == in_use(board)
    run.stop()
    assert run.status == 130
    assert "No such file" in tovractl("board", "get", board.folder, "/flash0/put", tmp_path / "got", status=1).stderr
    assert (board.folder / "board.json").read_bytes() == settings and not (tmp_path / "copy").exists()


@pytest.mark.parametrize(
    "files, target, line",
    [
        # The boot area ends where the crash area begins.
        (
            {"boot": 0x220001},
            "/dev/bootflash",
            "/dev/bootflash: No space left on device: it takes 2228224 bytes, not 2228225",
        ),
        (
            {"firmware.bin": 15 << 20},
            "/flash0",
            r"/flash0: No space left on device: it needs 15728640 bytes, and /flash0 has \d+ for it beside the files "
            "that it keeps",
        ),
        ({"a.bin": 1000, "no*star": 10}, "/flash0", r"/flash0/no\*star: Invalid argument"),
    ],
)
def test_a_put_that_cannot_fit_or_fails_on_the_way_leaves_the_board_as_it_was(board, tmp_path, files, target, line):
    (tmp_path / "old").write_bytes(b"old")
    tovractl("board", "put", board.folder, tmp_path / "old", "/flash0/firmware.bin")
    source = tmp_path / "source"
    source.mkdir()
    for name, size in files.items():
        (source / name).write_bytes(os.urandom(size))
    before = contents(board.folder)
    local = source / "boot" if "boot" in files else source
    assert re.fullmatch(f"tovractl: {line}\n", tovractl("board", "put", board.folder, local, target, status=1).stderr)
    assert contents(board.folder) == before
    tovractl("board", "get", board.folder, "/flash0/firmware.bin", tmp_path / "got")
    assert (tmp_path / "got").read_bytes() == b"old"


def no_firmware(release):
    (release / "firmware.bin").unlink()


def no_bitstream(release):
    (release / "logic.tbit").unlink()


def no_signature(release):
    (release / f"{STEM}.sig").unlink()


def changed_firmware(release):
    (release / "firmware.bin").write_bytes(b"changed")


def foreign_signature(release):
    Release().add_firmware(b"code", 0x100000).sign(Identity.self_signed("another root")).write(release)


HELLO = "Hello from the installed firmware"
WAITING = "Waiting for user firmwareupdate..."


@pytest.mark.parametrize(
    "mode, there, damage, key, reason",
    [
        ("enforced", False, no_signature, "default", f"it has no {STEM}.sig"),
        ("software", False, no_firmware, "default", "it has no firmware.bin, which the manifest names"),
        ("enforced", False, changed_firmware, "default", "firmware.bin is not the file that the manifest names"),
        ("enforced", False, foreign_signature, "default", "its signer's certificate does not lead to the root of the secrets folder"),
        ("software", False, no_signature, "default", None),
        # The put adds to what /flash0 holds: the same release before makes up for the files left out.
        ("enforced", True, no_signature, "default", None),
        ("enforced", True, no_bitstream, "default", None),
        # Only a board made with a security mode has a key store, and only that holds the key.
        (None, False, None, "store", "it is encrypted with the key of a key store, and the board has none"),
        ("software", False, None, "store", None),
    ],
)
def test_a_put_release_is_judged_by_what_the_board_then_holds_as_the_board_judges_it(new_board, tmp_path, mode, there,
                                                                                        damage, key, reason):
    board = new_board(*(("--security", mode) if mode else ()))
    (tmp_path / "logic.bit").write_bytes(bytes(4096))
    release = tmp_path / "release"
    options = ["--bitstream", tmp_path / "logic.bit", "--encrypt", "--key", key]
    tovractl("release", "new", release, "--firmware", built("images/hello.bin"), *options)
    if there:
        assert tovractl("board", "put", board.folder, release, "/flash0").stderr == ""
    if damage:
        damage(release)
    warning = f"tovractl: {release} is on the board, but the board will not start what its /flash0 now holds: {reason}\n"
    assert tovractl("board", "put", board.folder, release, "/flash0").stderr == (warning if reason else "")
    run = board.start()
    assert run.expect(HELLO, WAITING) == (WAITING if reason else HELLO)
    run.stop()


def test_a_put_under_other_secrets_than_the_images_says_that_it_was_not_judged(board, tmp_path):
    release = tmp_path / "release"
    tovractl("release", "new", release, "--firmware", built("images/hello.bin"))
    (tmp_path / "other").mkdir()
    fill(tmp_path / "other")
    environment = os.environ | {"TOVRA_SECRETS": str(tmp_path / "other")}
    command = [ROOT / "tovractl", "board", "put", board.folder, release, "/flash0"]
    result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=PATIENCE)
    assert (result.returncode, result.stderr) == (0, (
        f"tovractl: {release} is on the board; whether the board starts it was not judged, since the images in "
        f"build/images were built with the secrets of {Secrets().folder}, not with those of {tmp_path}/other: set "
        "TOVRA_SECRETS as make saw it, or run make with this one\n"
    ))


COUNTER = "/flash0/startup.mon"


@pytest.mark.parametrize(
    "counter",
    [None, b"0 0 3864", b"2 0 57968", "a folder of its name"],
    ids=["none", "run out", "two left", "a folder of its name"],
)
def test_a_put_release_sets_the_boot_counter_back_as_an_update_does(board, tmp_path, counter):
    release = tmp_path / "release"
    tovractl("release", "new", release, "--firmware", built("images/hello.bin"))
    if counter == "a folder of its name":
        board.put(f"{COUNTER}/in the way", b"")
    elif counter:
        board.put(COUNTER, counter)
    # Elsewhere than on /flash0, a release is files like any other, and the counter stays.
    assert tovractl("board", "put", board.folder, release, "/flash0/elsewhere").stderr == ""
    if counter:
        tovractl("board", "get", board.folder, COUNTER, tmp_path / "kept")
    assert tovractl("board", "put", board.folder, release, "/flash0").stderr == ""
    tovractl("board", "get", board.folder, "/flash0", tmp_path / "flash0")
    assert not (tmp_path / "flash0" / "startup.mon").exists()
    # The next start counts afresh, and starts the firmware without waiting in fallback mode.
    console = board.run(until=HELLO).console
    assert "Decremented boot counter to 4" in console and WAITING not in console
