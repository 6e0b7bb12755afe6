"""Reads a flash volume out of a chip's contents, as docs/flash-translation.md and docs/flash-volume.md describe it.

It shares nothing with the firmware, and asserts every redundancy of the two formats on its way.
"""
import struct
import zlib
from pathlib import Path

SECTOR = 512
BLOCK = 0x10000
BLOCK_SECTORS = BLOCK // SECTOR
HEADER_SECTORS = 2
NONE = 0xFFFFFFFF
# Where flash0 begins on the first chip.
FLASH0 = 0x260000


class TranslationLayer:
    def __init__(self, region: bytes):
        self.region = region
        self.pages = {}
        headers = [(self.word(start + 8), start) for start in range(0, len(region), BLOCK) if region[start : start + 4] == b"BM1\x0f"]
        for _, start in sorted(header for header in headers if header[0] < NONE - 2):
            first = start // SECTOR
            for physical in range(first + HEADER_SECTORS, first + BLOCK_SECTORS):
                if self.tag(physical) >> 24:
                    break
                self.pages[self.tag(physical) & 0x3FFFFF] = struct.unpack("<256H", self.payload(physical))

    def word(self, offset: int) -> int:
        return struct.unpack_from(">I", self.region, offset)[0]

    def tag(self, physical: int) -> int:
        block, index = divmod(physical, BLOCK_SECTORS)
        return self.word(block * BLOCK + 12 + 4 * (index - HEADER_SECTORS))

    def payload(self, physical: int) -> bytes:
        return self.region[physical * SECTOR : (physical + 1) * SECTOR]

    def sector(self, logical: int) -> bytes:
        physical = self.pages[logical // 256][logical % 256]
        assert self.tag(physical) == logical
        return self.payload(physical)


def corrupt_flash0(folder: Path):
    """Gives the first sector of the board's flash0 the tag of another, so that the volume no longer mounts."""
    chip = folder / "qspi0.bin"
    cells = bytearray(chip.read_bytes())
    block, index = divmod(TranslationLayer(cells[FLASH0:]).pages[0][0], BLOCK_SECTORS)
    struct.pack_into(">I", cells, FLASH0 + block * BLOCK + 12 + 4 * (index - HEADER_SECTORS), 1)
    chip.write_bytes(cells)


class Volume:
    """For blocks of one sector and links of two bytes, which is what both flash volumes of the board have."""

    def __init__(self, region: bytes):
        self.device = TranslationLayer(region)
        odd = self.control(0)
        even = self.control(odd["data_start"] - 1)
        assert (odd["sequence"] % 2, even["sequence"] % 2) == (1, 0)
        control = max(odd, even, key=lambda copy: copy["sequence"])
        self.data_start = control["data_start"]

        table_sectors = -(-control["blocks"] * 2 // SECTOR)
        table_start = 1 + (table_sectors if control["state"] == 0 else 0)
        table = b"".join(self.device.sector(table_start + i) for i in range(table_sectors))
        self.links = struct.unpack_from(f"<{control['blocks']}H", table)
        free = self.chain(control["free_first"])
        assert (len(free), free[-1]) == (control["free_count"], control["free_last"])
        self.names, self.entries, self.records = (self.table(control[name]) for name in ("names", "entries", "records"))

    def control(self, sector: int) -> dict:
        data = self.device.sector(sector)
        assert data[-8:] == struct.pack("<I", zlib.crc32(data[:-8])) + b"SFXT"
        fields = "format state sector_size block_sectors data_start blocks serial key names entries records"
        fields += " free_first free_last free_count removals sequence block_size"
        control = dict(zip(fields.split(), struct.unpack_from("<17I", data)))
        assert [control[name] for name in ("format", "sector_size", "block_sectors", "block_size")] == [202000, 512, 1, 512]
        return control

    def chain(self, block: int) -> list[int]:
        blocks = []
        while block < 0xFFFE:
            blocks.append(block)
            block = self.links[block]
        return blocks

    def table(self, first: int) -> dict:
        pages = [self.device.sector(self.data_start + block) for block in self.chain(first)]
        return {struct.unpack_from("<I", page)[0]: page[8:] for page in pages}

    @staticmethod
    def record(table: dict, layout: str, number: int) -> tuple:
        size = struct.calcsize(layout)
        page, slot = divmod(number, 1 << ((SECTOR - 8) // size).bit_length())
        return struct.unpack_from(layout, table[page], slot * size)

    def name(self, page: int, key: int, stored_hash: int) -> str:
        rest = self.names[page]
        while (head := struct.unpack_from("<IH", rest))[0] != key:
            assert head[1]
            rest = rest[head[1] :]
        name = rest[6 : head[1]].rstrip(b"\0")
        assert head[1] == (len(name) + 14) // 8 * 8
        value = 13
        for byte in name:
            value = (value * 31 ^ byte) & NONE
        assert value == stored_hash
        return name.decode()

    def files(self, number=0, above="") -> dict[str, bytes]:
        """Every file at and below an entry, by its path."""
        kind, key, _, _, record, _, name_hash, name_page = self.record(self.entries, "<B7I", number)
        links, *_, count, _, _, end_block, end_offset, first, last = self.record(self.records, "<B3H5I4H", record)
        path = f"{above}/{self.name(name_page, key, name_hash)}"
        assert links == 1
        if kind == 2:
            blocks = self.chain(first) or [0xFFFF]
            assert (last, end_block) == (blocks[-1], last if end_offset else 0xFFFF)
            data = b"".join(self.device.sector(self.data_start + block) for block in self.chain(first))
            return {path: data[: count * SECTOR + end_offset]}

        found, child, before = {}, first if count else NONE, NONE
        for _ in range(count):
            _, _, following, previous, _, parent, _, _ = self.record(self.entries, "<B7I", child)
            assert (previous, parent) == (before, number)
            found |= self.files(child, path)
            child, before = following, child
        assert (child, before & 0xFFFF) == (NONE, last)
        return found


def volume_files(folder: Path) -> dict[str, bytes]:
    """Both flash volumes of the board in the folder, by their paths."""
    chips = [(folder / f"qspi{place}.bin").read_bytes() for place in (0, 1)]
    return Volume(chips[0][FLASH0:]).files() | Volume(chips[1]).files()


def parts_left(folder: Path, release: dict[str, bytes]) -> list[str]:
    """The files of a release, by their names under /flash0, that the board in the folder holds, whole or in part."""
    held = volume_files(folder)
    return [name for name in release if f"/flash0/{name}" in held]
