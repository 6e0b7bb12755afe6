"""The storage handler of the main image, as a host on the HS bus sees it."""
import json
import random
import struct
import zlib

import pytest

from support.power_cuts import check_no_fatal_stop
from support.probe import Probe
from support.virtual_board import tovractl
from tovractl import eeprom
from tovractl.storage.client import Refused, StorageClient
from tovractl.storage.messages import Entry, Error, State

FIRMWARE, BOOT_IMAGE, RELEASE_MODELS, GLOBAL_EEPROM, LOCAL_EEPROM, OPERATING_DATA = 2, 3, 98, 101, 201, 203
NODE_DATA, INDIRECT = 120, 40000
LISTED_GROUPS = (0, 0xFF00, 0xFFFF)
# Each level of a recursive walk of this tree took more than the storage worker's stack has for it.
DEEP = 200
STORAGE_WORKER = "StorageHandlerService1 Worker Th"
# The boot device reaches over the crash area, which no image may take.
BOOT_AREA_SIZE = 0x220000


def noise(size: int) -> bytes:
    return random.Random(size).randbytes(size)


def entry_of(fpi: int, index: int, extension: str, data: bytes) -> Entry:
    return Entry(fpi, index, extension, zlib.crc32(data), len(data))


def prepared(device) -> StorageClient:
    client = StorageClient(device.route)
    client.prepare()
    return client


def refusal(operation, *arguments) -> int:
    with pytest.raises(Refused) as refused:
        operation(*arguments)
    return refused.value.code


def operating_data_file(main: bytes, backup: bytes) -> bytes:
    """The end of the EEPROM. Both copies carry the CRC of the backup."""
    trailer = struct.pack("<4sII", b"tbdm", zlib.crc32(backup), len(backup))
    return backup + trailer + main + trailer


def deep_path(folders: int, leaf: str) -> str:
    return "a/" * folders + leaf


def manifest_naming(firmware: str) -> bytes:
    components = [{"name": "top.bit.tbit", "type": "bit", "phash": "SHA256-"},
                  {"name": firmware, "type": "bin", "phash": "SHA256-"}]
    return json.dumps({"version": "1", "components": components}).encode()


def test_a_deep_tree_on_flash_is_walked_and_a_manifest_cannot_lay_one(new_board, fallback, tmp_path):
    nodes = tmp_path / "nodes"
    for name, data in ((deep_path(DEEP, "data/d"), b"deep"), ("n/data/d", b"data"),
                       ("n/indirect/40001_1.json", b"{}"), (deep_path(DEEP, "x.bin"), b"code")):
        (nodes / name).parent.mkdir(parents=True, exist_ok=True)
        (nodes / name).write_bytes(data)
    board = new_board("--security", "enforced")
    tovractl("board", "put", board.folder, nodes, "/flash0/nodes")
    indirect = entry_of(INDIRECT + 1, 1, "json", b"{}")

    def walk_every_tree(client: StorageClient):
        node_data = client.listing(NODE_DATA)
        assert [entry.index for entry in node_data] == [1, 2]
        assert sorted(client.read(NODE_DATA, entry.index) for entry in node_data) == [b"data", b"deep"]
        assert client.listing(INDIRECT) == [indirect]
        for group in LISTED_GROUPS:
            assert indirect in client.listing(group)
        assert client.read(INDIRECT + 1, 1) == b"{}"

    with Probe() as probe:
        device = fallback(board, *probe.options)
        client = prepared(device)
        walk_every_tree(client)
        too_deep = manifest_naming(deep_path(DEEP, "x.bin"))
        assert refusal(client.write, FIRMWARE, 1, "mf", too_deep) == Error.ACTION_FAILED
        assert "folders deep" in device.run.console
        client.prepare()
        assert refusal(client.write, FIRMWARE, 1, "bin", b"code") == Error.UNSUPPORTED_FILE_EXTENSION
        client.erase(FIRMWARE)
        client.write(FIRMWARE, 1, "mf", manifest_naming(deep_path(16, "x.bin")))
        client.write(FIRMWARE, 1, "bin", b"code")
        walk_every_tree(client)
    probe.check_stacks(STORAGE_WORKER)
    device.reset()
    walk_every_tree(StorageClient(device.route))
    device.switch_off()
    check_no_fatal_stop(device.run)
    assert board.get(f"/flash0/{deep_path(16, 'x.bin')}") == b"code"


def test_files_are_listed_in_several_answers_read_in_chunks_and_erased(new_board, fallback, tmp_path):
    models = {index: noise(10 * index) for index in range(1, 41)}
    folder = tmp_path / "models"
    folder.mkdir()
    for index, data in models.items():
        (folder / f"2_{index}.json").write_bytes(data)
    (folder / "notes.txt").write_text("follows no naming rule")
    board = new_board("--security", "enforced")
    tovractl("board", "put", board.folder, folder, "/flash0/dataModels/firmware")
    board.put("/flash0/old.cbin", b"goes")
    board.put("/flash0/readme.txt", b"stays")

    device = fallback(board)
    client = StorageClient(device.route)
    listing = sorted(client.listing(FIRMWARE), key=lambda entry: entry.index)
    assert listing == [entry_of(FIRMWARE, index, "json", data) for index, data in models.items()]
    assert client.read(FIRMWARE, 25) == models[25]
    assert refusal(client.erase, FIRMWARE) == Error.UNEXPECTED_REQUEST_IN_CURRENT_STATE

    client.prepare()
    client.erase(FIRMWARE, 1)
    assert refusal(client.read, FIRMWARE, 1) == Error.FILE_NOT_FOUND
    assert client.listing(FIRMWARE, 10) == [entry_of(FIRMWARE, 10, "json", models[10])]
    client.erase(FIRMWARE)
    assert client.listing(FIRMWARE) == []
    device.switch_off()
    assert board.get("/flash0/readme.txt") == b"stays"
    tovractl("board", "get", board.folder, "/flash0/old.cbin", tmp_path / "old", status=1)


def test_an_abandoned_write_times_out_and_can_be_made_again(fallback):
    device = fallback()
    client = prepared(device)
    data = noise(3000)
    client.write_chunk(client.open_for_writing(entry_of(RELEASE_MODELS, 1, "json", data)), 0, data[:1000])
    while client.state() == State.WRITING:
        pass
    client.write(RELEASE_MODELS, 1, "json", data)
    assert refusal(client.write, RELEASE_MODELS, 1, "json", b"another") == Error.FILE_API_FAILED
    device.switch_off()
    assert device.board.get("/flash0/dataModels/release/98_1.json") == data
    timed_out = device.run.time_of("timed out waiting for next message after write")
    assert 15 <= timed_out - device.run.time_of("OpenFileForWrite") < 20


def test_a_boot_image_replaces_the_old_one_on_the_chip_byte_for_byte(new_board, fallback):
    board = new_board("--security", "enforced")
    board.put("/dev/bootflash", noise(80_000))
    device = fallback(board)
    client = prepared(device)
    for size in (BOOT_AREA_SIZE + 1, 0x260000):
        too_large = Entry(BOOT_IMAGE, 1, "bin", size=size)
        assert refusal(client.open_for_writing, too_large) == Error.LACK_MEMORY_FOR_FILE, size
    # The device has one handle, which a refused transfer must give back.
    handle = client.open_for_writing(Entry(BOOT_IMAGE, 1, "bin", size=10))
    assert refusal(client.write_chunk, handle, 0, bytes(11)) == Error.INVALID_OFFSET

    # It crosses into a second erase block.
    image = noise(70_001)
    client.write(BOOT_IMAGE, 1, "bin", image)
    device.switch_off()
    assert (board.folder / "qspi0.bin").read_bytes()[:len(image)] == image
    assert not device.run.complaints


def test_eeprom_files_survive_a_reset_and_only_the_last_can_be_erased(fallback):
    device = fallback()
    client = prepared(device)
    before = client.listing(GLOBAL_EEPROM)
    second, third = noise(333), noise(7)
    client.write(GLOBAL_EEPROM, 2, "lson", second, chunk_size=200)
    client.write(GLOBAL_EEPROM, 3, "txt", third)
    assert refusal(client.write, GLOBAL_EEPROM, 3, "txt", third) == Error.INVALID_FILE_INDEX
    assert refusal(client.write, LOCAL_EEPROM, 2, "txt", noise(2048)) == Error.LACK_MEMORY_FOR_FILE

    device.reset()
    client = prepared(device)
    kept = [*before, entry_of(GLOBAL_EEPROM, 2, "lson", second)]
    assert client.listing(GLOBAL_EEPROM) == [*kept, entry_of(GLOBAL_EEPROM, 3, "txt", third)]
    assert client.read(GLOBAL_EEPROM, 2) == second
    assert refusal(client.erase, GLOBAL_EEPROM, 2) == Error.ERASE_PERMISSION_DENIED
    client.erase(GLOBAL_EEPROM, 3)
    assert client.listing(GLOBAL_EEPROM) == kept
    device.switch_off()
    assert eeprom.block(b"lson", second) + b"\xff" * 12 in (device.board.folder / eeprom.FILE).read_bytes()


def test_a_board_with_a_blank_eeprom_still_serves_and_can_be_formatted(new_board, fallback):
    board = new_board("--security", "enforced")
    (board.folder / eeprom.FILE).write_bytes(b"\xff" * eeprom.CAPACITY)
    device = fallback(board)
    client = prepared(device)
    client.write(RELEASE_MODELS, 1, "json", b"{}")
    assert client.read(RELEASE_MODELS, 1) == b"{}"
    assert refusal(client.write, LOCAL_EEPROM, 1, "txt", b"abc") == Error.INVALID_PARTITION_COUNT

    client.format_eeprom(eeprom.LOCAL_PARTITION_SIZE, eeprom.CAPACITY - eeprom.LOCAL_PARTITION_SIZE - 12)
    client.write(LOCAL_EEPROM, 1, "txt", b"abc")
    device.switch_off()
    expected = eeprom.partitioned([eeprom.block(b"txt", b"abc")], [])
    assert (board.folder / eeprom.FILE).read_bytes()[:-24] == expected[:-24]


def test_damaged_operating_data_are_restored_from_their_backup_and_can_be_erased(new_board, fallback):
    records = b"".join(struct.pack("<IBBHi", number, 4, 0xFF, 1, -number) for number in range(12))
    board = new_board("--security", "enforced")
    chip = board.folder / eeprom.FILE
    damaged = operating_data_file(records[::-1], records)
    chip.write_bytes(chip.read_bytes()[:-len(damaged)] + damaged)

    device = fallback(board)
    client = prepared(device)
    assert chip.read_bytes().endswith(operating_data_file(records, records))
    assert client.listing(OPERATING_DATA) == [entry_of(OPERATING_DATA, 1, "tbdm", records)]
    assert client.read(OPERATING_DATA, 1) == records

    client.erase(OPERATING_DATA)
    device.reset()
    assert StorageClient(device.route).listing(OPERATING_DATA) == []
    assert "operating data" not in device.run.console
