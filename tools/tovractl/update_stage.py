"""How far an update of one board has come, so that a failure or a stop can say what the board holds now."""
import enum
import sys


class Stage(enum.Enum):
    UNTOUCHED = "it holds what it held before"
    # The board removes its installed release when it takes the first file of an update.
    EMPTIED = "it holds no release now, and waits in fallback mode for one"
    # After a refusal or a stop, what the board took of the new release is removed again, so that the next update has
    # all of the room: by the host over the bus, by the board itself when its Ethernet client leaves.
    WITHDRAWN = "it holds no release now, nor any part of the new one, and waits in fallback mode for one"
    WITHDRAWING = (
        "it holds no release now, and removes what it took of the new one as the connection ends; it waits in "
        "fallback mode for one"
    )
    # Parts of the new release, which it will not start, since the manifest's signature covers all of them.
    PARTLY_WRITTEN = "it holds no release that it would start, only parts of the new one, and waits in fallback mode"
    STORED = "it holds the new release, and checks and starts it after a reset"


class Progress:
    def __init__(self, board: str, command: str):
        """`command` is what the user can run to begin again."""
        self.board = board
        self.stage = Stage.UNTOUCHED
        self._command = command

    def say(self, news: str):
        from tqdm import tqdm

        tqdm.write(f"{self.board} {news}")
        sys.stdout.flush()

    def failed(self, reason) -> str:
        return f"the update of {self.board} failed: {reason}; {self.stage.value}"

    def stopped(self) -> str:
        again = "" if self.stage == Stage.STORED else f": run '{self._command}' to update it"
        return f"stopped: {self.board}: {self.stage.value}{again}"
