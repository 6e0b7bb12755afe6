def test_reference_cases(board):
    board.run_target_test("datamodel_test")
