def test_the_heap_profiler_follows_the_real_allocator(board):
    board.run_target_test("heap_profiler_test")
