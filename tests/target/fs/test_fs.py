import struct

import pytest

from support.flash_reader import FLASH0, Volume
from support.virtual_board import target_image
from tovractl.flash import CHIP_SIZES

CRASH_AREA = 0x220000
HALF = 0x01000000


def chip(board, place: int) -> bytes:
    return (board.folder / f"qspi{place}.bin").read_bytes()


def patch_chip(board, offset: int, data: bytes):
    with open(board.folder / "qspi0.bin", "r+b") as file:
        file.seek(offset)
        file.write(data)


def patterns(*paths) -> dict:
    """The last word of each name is the file's size."""
    sizes = {path: int(path.split()[-1]) for path in paths}
    return {path: bytes((size + i) % 251 for i in range(size)) for path, size in sizes.items()}


def quickly_erased(board):
    board.configure("flash", block_us=500)
    return board


def test_blank_chips_are_formatted_and_keep_their_files_over_a_reset(board):
    boot_area = bytes(range(256)) * (FLASH0 // 256)
    patch_chip(board, 0, boot_area)
    run = quickly_erased(board).run_target_test("fs_volumes_test")
    first_life, second_life = run.console.split("filled")
    assert "formatted 1, failed 0" in first_life and "FAILED" not in first_life
    assert "formatted 0, failed 0" in second_life
    assert chip(board, 0)[:FLASH0] == boot_area

    small_files = (f"/flash0/deep/er/a file of {64 * i}" for i in range(40))
    assert Volume(chip(board, 0)[FLASH0:]).files() == patterns(*small_files, "/flash0/replaced by 150000")
    assert Volume(chip(board, 1)).files() == patterns("/flash1/other 3000")


def test_the_image_recovers_from_power_cuts(board):
    """The first is in the format of flash0, the second while files are written."""
    for operation in (300, 4000):
        quickly_erased(board).run("--cut-power-at", operation, image=target_image("fs_volumes_test"), until="filled", status=3)
    assert "formatted 0, failed 0" in board.run_target_test("fs_volumes_test").console.split("filled")[0]


@pytest.mark.parametrize("name", [name for name in CHIP_SIZES if name != "foreign128"])
def test_every_chip_mounts_as_flash1(new_board, name):
    board = quickly_erased(new_board("--flash", f"none,{name}"))
    run = board.run_target_test("fs_chips_test")
    assert run.number("Volume flash1 size") == min(CHIP_SIZES[name], 511 << 16)
    assert Volume(chip(board, 1)).files() == patterns("/flash1/file of 5000")


@pytest.mark.parametrize("name", ["foreign128", "none"])
def test_an_unknown_chip_is_left_alone(new_board, name):
    run = new_board("--flash", name).run_target_test("fs_chips_test")
    assert "No flash chip detected (cs1)!\nmount result: -2\n" in run.console
    assert not any(note.startswith("qspi") for note in run.notes)


def test_two_large_chips_interleave_across_their_halves(new_board):
    board = quickly_erased(new_board("--flash", "w25q256,is25lp256"))
    board.run_target_test("fs_chips_test")
    assert [chip(board, place)[HALF - 4 : HALF + 4] for place in (0, 1)] == [b"0low0top", b"1low1top"]
    assert chip(board, 0)[:4] == b"\xff" * 4


def crash(board, image="fs_crash_dump_test") -> str:
    return board.run(image=target_image(image), until="Restart in 30 seconds").console


def first_dump(board, console: str) -> str:
    """Answers what the fatal stop printed, which the first complete dump in the crash area must hold."""
    assert "Flash writer error status: n/a" in console
    area = chip(board, 0)[CRASH_AREA:FLASH0]
    form, sequence, length, flags = struct.unpack_from("<HHIB", area)
    assert (form, sequence, flags) == (1, 1, 0xFD)
    printed = console.split("* ABORT CALLED *\n****************\n")[1].split("Flash writer")[0]
    assert printed.count("the state of a component") == 100
    assert area[9:].rstrip(b"\xff").decode().replace("\r", "") == printed and len(area[9:].rstrip(b"\xff")) == length
    return printed


def test_a_fatal_stop_leaves_a_dump_that_stays_until_it_is_read(board):
    quickly_erased(board)
    first_dump(board, crash(board))
    area = chip(board, 0)[CRASH_AREA:FLASH0]

    assert "Flash writer error status: Earlier crashdump not read. Skipping overwrite" in crash(board)
    assert chip(board, 0)[CRASH_AREA:FLASH0] == area

    patch_chip(board, CRASH_AREA + 8, b"\xfc")
    crash(board)
    assert struct.unpack_from("<HH", chip(board, 0), CRASH_AREA) == (1, 2)


def test_a_second_stop_during_the_first_completes_its_dump(board):
    quickly_erased(board)
    printed = first_dump(board, crash(board, "fs_crash_dump_again_test"))
    assert printed.endswith("the state of a component\n** aborting during abort!!**\n")
