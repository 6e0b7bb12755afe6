def test_fat_write(board, record):
    run = board.run_target_test("fs_fat_bench")
    value = run.number("sectors written") / run.number("sectors of data")
    record("fat_write", value, floor=1.0, target=1.05, unit="writes", remark="for each sector of data")
