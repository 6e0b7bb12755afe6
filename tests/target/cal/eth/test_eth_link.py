import pytest


@pytest.mark.parametrize("chip", ["ti", "micrel"])
def test_the_link_keeps_its_rings_and_its_filter_in_order(board, chip):
    board.configure("phy", chip=chip)
    board.run_target_test("eth_link_test")
