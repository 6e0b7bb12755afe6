def test_dispatch(board, record):
    run = board.run_target_test("dispatch_bench")
    alone, crowded = run.number("with one channel"), run.number("with many channels")
    remark = f"{alone} us with one subscribed channel, {crowded} us with 10000 more"
    record("dispatch", max(alone, crowded), target=10, unit="us", remark=remark)
