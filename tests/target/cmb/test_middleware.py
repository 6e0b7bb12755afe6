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
