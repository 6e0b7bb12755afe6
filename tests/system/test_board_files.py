import os

import pytest

from support.virtual_board import tovractl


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
