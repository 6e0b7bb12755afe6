import re

import pytest

from support.virtual_board import target_image

COUNTDOWN = "Restart in 30 seconds" + "." * 30


def letters(first: int, count: int) -> str:
    return "".join(chr(ord("a") + (first + i) % 26) for i in range(count))


def test_start(board):
    run = board.run_target_test("start_test")
    assert "[  -42][FF  ][abc][00AB][z%]\n" in run.console


def test_runtime(board):
    run = board.run_target_test("runtime_test")
    lines = re.findall(r"^line \d+ of task \d$", run.console, re.MULTILINE)
    assert len(set(lines)) == 80


def test_writers_sleep_while_the_fifo_drains_and_every_line_arrives_whole(board):
    run = board.run_target_test("console_test")
    written = [line for line in run.console.split("\n") if line.startswith("writer ")]
    for writer in range(4):
        starts = [f"writer {writer} line {line}: " for line in range(6)]
        expected = [start + letters(writer * 7 + line * 3, 150 - len(start)) for line, start in enumerate(starts)]
        assert [line for line in written if line.startswith(f"writer {writer} ")] == expected
    assert len(written) == 24


def run_until_restarted(board, name):
    """Answers the run, and what its first life printed."""
    run = board.start(image=target_image(name))
    run.expect("UCOS init done")
    run.expect("UCOS - uC/OS Init Started.")
    run.stop()
    assert not run.complaints
    return run, run.console.split("UCOS - uC/OS Init Started.")[1]


def test_a_kicked_watchdog_holds_and_an_unkicked_one_resets_the_board(board):
    run, _ = run_until_restarted(board, "watchdog_test")
    assert run.time_of("last kick") > 60
    assert run.time_of("reset by the watchdog") - run.time_of("last kick") == pytest.approx(10, abs=0.02)


def test_a_data_abort_is_reported_and_ends_in_a_reset(board):
    run, console = run_until_restarted(board, "fatal_DataAbort")
    expected = [
        "R0=0x10000000\n",
        "R4=0x600DF00D\n",
        "[EXCEPTION]:\n\t OS_CPU_ARM_EXCEPT_DATA_ABORT\n\tDATA_FAULT_STATUS 0x00000005\n\tDATA_FAULT_ADDRESS 0x10000000\n",
        "__ps7_ddr_base_addr = 03D00000\n",
        "OnchipBase = 00000000\nSP -100 ",
        "SP 0 0x600DF00D\n",
        "SP 99 ",
        "* ABORT CALLED *",
        "** Kernel\n",
        "Main Task\n    Pri: 3 base 5, Status: 0 RDY [Currently active]\n",
        "pend on mutex contested (locked by 3 Main Task)\n",
        "** Kernel end:",
        "slow" * 15,
        COUNTDOWN,
    ]
    assert re.search(".*".join(map(re.escape, expected)), console, re.DOTALL)
    assert run.notes[0] == "reset by MIO 15"
    assert run.time_of("reset by MIO 15") - run.time_of("Flash writer") == pytest.approx(30, abs=0.1)


@pytest.mark.parametrize(
    "cause, text",
    [
        ("AbortInAbort", "** aborting during abort!!**\n"),
        ("HeapInInterrupt", "Intr nesting counter: 1\n"),
        ("StackOverflow", "[EXCEPTION]:\n\t Stack overflow in greedy\n"),
        ("UncaughtException", "test EndsInTheFatalStop\n****************\n* ABORT CALLED *\n"),
        ("MidLine", "test EndsInTheFatalStop\na line that the stop cuts short\n****************\n* ABORT CALLED *\n"),
    ],
)
def test_every_fatal_condition_ends_in_a_reset(board, cause, text):
    run, console = run_until_restarted(board, f"fatal_{cause}")
    assert text in console
    assert console.count("** Kernel\n") == 1 and console.endswith(COUNTDOWN)
    assert run.notes[0] == "reset by MIO 15"


def test_a_dump_that_fails_again_in_the_second_stop_is_dropped_and_the_board_resets(board):
    run, console = run_until_restarted(board, "fatal_FailingDump")
    assert "#*** aborting during abort!!**\nFlash writer failed\n" + COUNTDOWN in console
    assert console.count("aborting during abort") == 1
    assert run.notes[0] == "reset by MIO 15"


def test_the_fatal_stops_long_output_arrives_whole_while_it_keeps_the_watchdog_fed(board):
    run, console = run_until_restarted(board, "fatal_LongOutput")
    expected = [f"long {line} {letters(line, 90)}" for line in range(1500)]
    assert re.findall("^long .*$", console, re.MULTILINE) == expected
    # Longer than the watchdog's time-out, which only the printer's kicks hold off.
    assert run.time_of(expected[-1]) - run.time_of(expected[0]) > 10
    assert run.notes[0] == "reset by MIO 15"
