import os
import struct
import subprocess
import zlib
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


def root_entry(image, start: int, name: bytes) -> int:
    """Where the short entry of that name lies in the image, in the root directory's first cluster or sectors."""
    with open(image, "rb") as card:
        card.seek(start * 512)
        boot = card.read(512)
        sector_size, per_cluster, reserved, tables, root_entries = struct.unpack_from("<HBHBH", boot, 11)
        table_sectors = struct.unpack_from("<H", boot, 22)[0] or struct.unpack_from("<I", boot, 36)[0]
        root = reserved + tables * table_sectors
        if not root_entries:
            root += (struct.unpack_from("<I", boot, 44)[0] - 2) * per_cluster
        card.seek((start + root) * sector_size)
        entries = card.read(per_cluster * sector_size)
    return (start + root) * sector_size + next(at for at in range(0, len(entries), 32) if entries[at : at + 11] == name)


def rename_mark(entry: bytes, old: bool) -> int:
    """The access date that marks an entry as a half of a rename, from docs/fat-volumes.md."""
    check = zlib.crc32(entry[11:12] + entry[13:18] + entry[22:26]) % 2047
    return (check >> 4) << 9 | 15 << 5 | (check & 15) << 1 | old


DATES = {"0xFFFF": lambda entry, old: 0xFFFF, "0xFFFE": lambda entry, old: 0xFFFE, "mark": rename_mark}


# Two files that mtools copied in the same second, with the access dates that some systems leave, stay as they are;
# with the marks of a rename whose new entry a PC's check emptied, the mount finishes the rename.
@pytest.mark.parametrize("dates, kept", [(("0xFFFF", "0xFFFE"), {"N0.BIN", "EMPTY.TXT"}), (("mark", "mark"), {"EMPTY.TXT"})])
def test_the_board_takes_two_entries_for_a_rename_only_where_their_marks_prove_it(new_board, tmp_path, dates, kept):
    image = blank_card(tmp_path, BYTE_ADDRESSED)
    tool("/usr/sbin/mkfs.fat", "-F", 16, "-s", 4, image)
    volume = ("-i", str(image))
    tool("mcopy", *volume, "-", "::given 70000", given=pattern(70000))
    (tmp_path / "N0.BIN").write_bytes(pattern(3000))
    (tmp_path / "EMPTY.TXT").write_bytes(b"")
    for name in ("N0.BIN", "EMPTY.TXT"):
        os.utime(tmp_path / name, (1715000000, 1715000000))
    tool("mcopy", "-m", *volume, tmp_path / "N0.BIN", tmp_path / "EMPTY.TXT", "::")
    places = [root_entry(image, 0, name) for name in (b"N0      BIN", b"EMPTY   TXT")]
    with open(image, "r+b") as card:
        for place, date, old in zip(places, dates, (True, False)):
            card.seek(place)
            entry = card.read(32)
            card.seek(place + 18)
            card.write(struct.pack("<H", DATES[date](entry, old)))
    subprocess.run(["/usr/sbin/fsck.fat", "-n", image], stdout=subprocess.DEVNULL, check=True)
    before = [image.read_bytes()[place : place + 32] for place in places]

    new_board("--sd", image).run_target_test("fs_sd_volume_test")
    subprocess.run(["/usr/sbin/fsck.fat", "-n", image], stdout=subprocess.DEVNULL, check=True)
    listed = set(tool("mdir", "-b", *volume, "::").decode().splitlines())
    assert listed == {"::/given 70000", "::/written 300000"} | {f"::/{name}" for name in kept}
    if "N0.BIN" in kept:
        assert [image.read_bytes()[place : place + 32] for place in places] == before
        assert tool("mtype", *volume, "::N0.BIN") == pattern(3000) and tool("mtype", *volume, "::EMPTY.TXT") == b""
    else:
        assert tool("mtype", *volume, "::EMPTY.TXT") == pattern(3000)
