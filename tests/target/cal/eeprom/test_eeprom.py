from tovractl import eeprom


def test_contents_survive_changes_of_the_table_and_restarts(board):
    chip = board.folder / eeprom.FILE
    chip.write_bytes(b"\xff" * eeprom.CAPACITY)
    plain = f"contents: [file:{'x' * 700} ][json:odd <grown-top <low ]"

    assert "contents: \n" in board.run_target_test("eeprom_test").console
    assert plain + "[j004:12345678 j002:12345678 j003:12345678 ]\n" in board.run_target_test("eeprom_test").console

    before_the_refused_changes = chip.read_bytes()
    assert plain + "\n" in board.run_target_test("eeprom_test").console
    assert chip.read_bytes() == before_the_refused_changes
    assert eeprom.block(b"file", b"x" * 700) in before_the_refused_changes
