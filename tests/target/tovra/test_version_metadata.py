import re

import pytest

from tovractl import eeprom

IDENTITY = eeprom.Identity(mac="02:00:00:00:00:01", node_uid=bytes(range(0xA0, 0xAC)))
MANIFEST = eeprom.version_manifest(IDENTITY)
BUILT_IN_CODES = {430000001, 430000002, 430000020, 430000021, 430000051, 430080308}


def entries(board, manifest):
    (board.folder / eeprom.FILE).write_bytes(eeprom.image(IDENTITY, manifest))
    console = board.run_target_test("version_metadata_test").console
    return {int(code): value for code, value in re.findall(r"^entry (\d+) = (.*)$", console, re.MULTILINE)}


def test_a_new_boards_manifest_joins_the_built_in_entries(board):
    found = entries(board, MANIFEST)
    assert found.keys() > BUILT_IN_CODES
    assert found[710101004] + found[710101005] == "Tovra-A0A1A2A3"
    assert re.fullmatch("[0-9a-f]{40}", found[430000051])


@pytest.mark.parametrize("manifest", [MANIFEST[:-20], b"[" * 4000], ids=["truncated", "nested"])
def test_a_malformed_manifest_under_a_valid_crc_leaves_the_built_in_entries(board, manifest):
    assert entries(board, manifest).keys() == BUILT_IN_CODES
