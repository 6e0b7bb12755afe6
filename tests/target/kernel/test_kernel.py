def test_kernel(board):
    board.run_target_test("kernel_test")
