"""Work that a thread of its own repeats for as long as a with-block runs."""

import contextlib
import threading


@contextlib.contextmanager
def repeating(step, pause=0):
    """Calls `step` again and again, `pause` seconds apart, and waits for the last call when the block ends."""
    stop = threading.Event()

    def run():
        while not stop.is_set():
            step()
            stop.wait(pause)

    thread = threading.Thread(target=run)
    thread.start()
    try:
        yield
    finally:
        stop.set()
        thread.join()
