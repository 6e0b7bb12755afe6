import re

import pytest

from support.virtual_board import target_image


def test_core1(board):
    board.run_target_test("core1_test")


def test_a_fault_on_core_1_halts_core_0_for_the_fatal_stop(board):
    run = board.run(image=target_image("core1_fault_test"), until="target tests: ")
    run.expect("CpuScheduler: abort from core 1\ncore1 undefined instruction!\nStopped\ntarget tests: aborted")
    assert "core 0 runs on" not in run.console


def test_a_fault_on_core_0_halts_core_1_for_the_fatal_stop(board):
    run = board.run(image=target_image("core0_fault_test"), until="target tests: ")
    run.expect("CpuScheduler: abort from core 0\nStopped\ntarget tests: aborted")


def test_a_software_interrupt_on_core_1_is_a_fault_that_names_its_number(board):
    run = board.run(image=target_image("core1_svc_fault_test"), until="target tests: ")
    run.expect("CpuScheduler: abort from core 1\ncore1 unexpected software interrupt 42\nStopped\ntarget tests: aborted")


def test_a_data_abort_on_core_1_names_the_instruction(board):
    run = board.run(image=target_image("core1_data_abort_test"), until="target tests: ")
    load = re.search(r"the load is at (0x[0-9a-f]+)\n", run.console)[1]
    run.expect(f"CpuScheduler: abort from core 1\ncore1 data abort addr: {load}\nStopped\ntarget tests: aborted")


def test_an_interrupt_without_a_handler_halts_core_1_while_core_0_goes_on(board):
    run = board.run(image=target_image("core1_unassigned_test"), until="target tests: ")
    run.expect("core1 unassigned interrupt!\ncore 1 took no job\n")
    # Nor does it answer the fatal stop's interrupt.
    run.expect("CpuScheduler: abort from core 0\ntarget tests: aborted")


@pytest.mark.parametrize("taker, raiser", [(0, 1), (1, 0)])
def test_an_interrupt_on_a_cleared_vector_stops_the_board_from_the_core_that_takes_it(board, taker, raiser):
    run = board.run(image=target_image(f"unassigned_vector_core{taker}_test"), until="target tests: ")
    vector = re.search(rf"cleared vector (\d+) on core {taker}\n", run.console)[1]
    run.expect(
        f"CpuScheduler: abort from core {taker}\n"
        f"Interrupt on unassigned vector! id {vector} cpu {raiser}\nStopped\ntarget tests: aborted"
    )
    assert "the interrupt was ignored" not in run.console
