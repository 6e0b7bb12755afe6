from support.virtual_board import target_image


def test_middleware(board):
    board.run_target_test("middleware_test")


def test_a_subscriber_that_throws_ends_in_the_fatal_stop_with_both_dumps(board):
    run = board.run(image=target_image("throwing_subscriber_test"), until="target tests: ")
    for text in [
        "] [4] mim: all is well\n",
        "* ABORT CALLED *",
        "** MimReactor:\nCurrent: ch 5 N3cmb3mim11UintMessageE\nMsgQueue: size 2 highwater 1\n - 5 \t'topic'\n",
        "** MimReactor end\n** Syslog:\n",
        "] [8] mim: UNHANDLED EXCEPTION in Subscriber<cmb::mim::UintMessage> ch=5: chdscr='topic'\n",
        "] [8] mim: call stack: std::runtime_error, what: 'boom'\n",
        "] [5] mim: UNHANDLED EXCEPTION in thread 'mimReactor'\n",
        "] [4] mim: all is well\n** Syslog dump end\n",
        "target tests: aborted",
    ]:
        run.expect(text)


def letters(first: int, count: int) -> str:
    return "".join(chr(ord("a") + (first + i) % 26) for i in range(count))


def test_the_console_stream_and_printf_writers_each_send_whole_lines_that_end_cr_lf(board):
    run = board.run_target_test("console_stream_test")
    written = [line for line in run.console.split("\n") if " line " in line]
    for number, writer in enumerate(["stream", "printf 1", "printf 2"]):
        starts = [f"{writer} line {line}: " for line in range(8)]
        expected = [start + letters(number * 7 + line * 3, 150 - len(start)) for line, start in enumerate(starts)]
        assert [line for line in written if line.startswith(f"{writer} line ")] == expected
        assert all(f"{line}\r\n".encode() in run.output for line in expected)
    assert len(written) == 24
    assert b"\r\r\n" not in run.output
