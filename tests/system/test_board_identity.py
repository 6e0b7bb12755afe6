import re

import pytest

from tovractl import eeprom

IDENTITY = eeprom.Identity("02:12:34:56:78:9a", bytes(range(0xF0, 0xFC)), star_ports=5, down_link_speed=1000)
INVALID = "CAL: ERROR - Invalid eeprom content. Please update your eeprom content.\n"
NEXT_STEP = "FileSystemInit"


def console(board, **options):
    return board.run(until=NEXT_STEP, **options).console


@pytest.mark.parametrize("image", ["main", "recovery"])
def test_the_image_reads_its_identity(board, image):
    (board.folder / eeprom.FILE).write_bytes(eeprom.image(IDENTITY))
    assert (
        "CAL: StarPortsAvailable = 5\n"
        "CAL: HsBusDownLinkSpeed = 1000\n"
        "CAL: Mac0 = 02:12:34:56:78:9a\n"
        "CAL: Eeprom NodeUID = f0f1f2f3f4f5f6f7f8f9fafb\n"
    ) in console(board, image=image)


def test_new_boards_differ(new_board):
    first, second = (re.search(r"Mac0 = (.*)\n.*NodeUID = (.*)", console(new_board())).groups() for _ in range(2))
    assert first[0] != second[0] and first[1] != second[1]


def test_a_flipped_byte_is_reported_and_the_boot_goes_on(board):
    image = bytearray(eeprom.image(IDENTITY))
    image[image.index(IDENTITY.node_uid)] ^= 1
    (board.folder / eeprom.FILE).write_bytes(image)
    text = console(board)
    assert "CAL: Eeprom header CRC32 missmatch\n" + INVALID in text
    assert "Mac0" not in text


def test_sda_held_for_three_pulses_is_freed(board):
    board.configure("i2c", sda_held_for_pulses=3)
    assert "I2C0: Recovery in 8 cycles\nCAL: StarPortsAvailable" in console(board)


def test_scl_held_low_does_not_stop_the_boot(board):
    board.configure("i2c", scl_held=True)
    assert "I2C0: SCL is stuck low\nI2C bus still stuck, unable to recover\n" + INVALID in console(board)
