import struct
import subprocess
from array import array

import pytest

MIB = 1 << 20
BYTE_ADDRESSED, BLOCK_ADDRESSED = 64 * MIB, 4096 * MIB


def blank_card(folder, size: int):
    image = folder / "a,card.img"
    with open(image, "wb") as file:
        file.truncate(size)
    return image


def pattern(size: int) -> bytes:
    return bytes((size + i) % 251 for i in range(size))


def tool(*command, given=None) -> bytes:
    return subprocess.run([*map(str, command)], input=given, stdout=subprocess.PIPE, check=True).stdout


@pytest.mark.parametrize(
    "size, fat, cluster, start, version",
    [(BYTE_ADDRESSED, 16, 4, 0, 2), (BLOCK_ADDRESSED, 32, 64, 8192, 2), (BYTE_ADDRESSED, 16, 4, 0, 1)],
)
def test_files_pass_between_the_board_and_mtools(new_board, tmp_path, size, fat, cluster, start, version):
    image = blank_card(tmp_path, size)
    tool("/usr/sbin/mkfs.fat", "-F", fat, "-s", cluster, "--offset", start, image)
    if start:
        with open(image, "r+b") as file:
            file.seek(446)
            file.write(struct.pack("<16xB3xB3xII32xH", 0x80, 0x0C, start, size // 512 - start, 0xAA55))
    volume = ("-i", f"{image}@@{start * 512}")
    tool("mcopy", *volume, "-", "::given 70000", given=pattern(70000))
    board = new_board("--sd", image)
    board.configure("sd", version=version)
    run = board.run_target_test("fs_sd_volume_test", complaints=True)
    assert "refused" not in run.console
    # A card of version 1 leaves CMD8 unanswered, which QEMU's card logs; nothing else may be amiss.
    assert set(run.complaints.splitlines()) <= ({"board: SD: CMD8 in a wrong state: idle"} if version == 1 else set())
    assert tool("mtype", *volume, "::written 300000") == pattern(300000)


def test_a_missing_or_unformatted_card_is_refused_and_left_alone(new_board, tmp_path):
    assert "refused with errno 6\n" in new_board().run_target_test("fs_sd_volume_test").console
    image = blank_card(tmp_path, MIB)
    assert "refused with errno 22\n" in new_board("--sd", image).run_target_test("fs_sd_volume_test").console
    assert image.read_bytes() == bytes(MIB)


@pytest.mark.parametrize("size", [BYTE_ADDRESSED, BLOCK_ADDRESSED])
def test_a_transfer_too_long_for_one_command_is_split(new_board, tmp_path, size):
    image = blank_card(tmp_path, size)
    new_board("--sd", image).run_target_test("fs_sd_card_test")
    expected = array("I", range(66000 * 128)).tobytes()
    with open(image, "rb") as file:
        file.seek(size - len(expected))
        arrived = file.read() == expected
    assert arrived
