"""Runs an image on a board, in our QEMU."""
import os
import signal
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path

from tovractl import sd_card
from tovractl.board import Board
from tovractl.errors import ToolError
from tovractl.paths import built

TEXT_SEEN, TIMED_OUT, BAD_SETTINGS, POWER_CUT = range(4)


class Failed(ToolError):
    """The emulator ended in a way that none of the other statuses of `board run` stands for."""

    status = 5

# What QEMU says of being stopped, of a board without a cable, and of attaching the console before the clocks run.
HARMLESS_REMARKS = ("terminating on signal", "has no peer", "uart_event: uart is unclocked")


@dataclass
class Emulator:
    board: Board
    image: Path
    real_clock: bool = False
    # What the device models find under "run" in their settings.
    run_options: dict = field(default_factory=dict)
    qemu_options: list = field(default_factory=list)
    # Open files that the options name.
    descriptors: list = field(default_factory=list)

    def command(self) -> list:
        return [
            *("setpriv", "--pdeathsig", "KILL", built("qemu")),
            *("-machine", "tovra", "-nodefaults", "-display", "none", "-d", "guest_errors"),
            *("-icount", f"shift=1,sleep={'on' if self.real_clock else 'off'}"),
            *sd_card.qemu_options(self.board),
            *("-kernel", self.image, *self.qemu_options),
        ]

    def run(self, timeout: float | None) -> int:
        """The console goes to standard output, and what the board complains of to standard error."""
        with tempfile.NamedTemporaryFile("w", suffix=".json") as settings:
            settings.write(self.board.model_settings(**self.run_options))
            settings.flush()
            models = {"TOVRA_DEVICES": built("host/sim/board/libtovra_devices.so"), "TOVRA_SETTINGS": settings.name}
            qemu = subprocess.Popen(
                self.command(),
                env=os.environ | models,
                stdin=subprocess.DEVNULL,
                stderr=subprocess.PIPE,
                text=True,
                pass_fds=self.descriptors,
            )
            return supervise(qemu, timeout)


def relay_complaints(lines):
    for line in lines:
        if not any(remark in line for remark in HARMLESS_REMARKS):
            print("board:", line.removeprefix("qemu: ").rstrip(), file=sys.stderr, flush=True)


def supervise(qemu: subprocess.Popen, timeout: float | None) -> int:
    """A request to stop (SIGTERM or SIGINT) ends the emulator, and then the tool with KeyboardInterrupt."""
    relay = threading.Thread(target=relay_complaints, args=[qemu.stderr])
    relay.start()
    stopped = threading.Event()

    # Raised where the signal strikes, the interrupt could fall between the subprocess module's taking of its wait lock
    # and its guard for it, and the last wait below would then wait for ever. So the handler only ends the emulator, and
    # the wait sees it end.
    def stop(*_):
        stopped.set()
        if qemu.returncode is None:
            os.kill(qemu.pid, signal.SIGTERM)

    handlers = {number: signal.signal(number, stop) for number in (signal.SIGTERM, signal.SIGINT)}
    try:
        status = qemu.wait(timeout)
    except subprocess.TimeoutExpired:
        return TIMED_OUT
    finally:
        qemu.terminate()
        qemu.wait()
        relay.join()
        for number, handler in handlers.items():
            signal.signal(number, handler)
    if stopped.is_set():
        raise KeyboardInterrupt
    if status not in (TEXT_SEEN, BAD_SETTINGS, POWER_CUT):
        raise Failed(f"the emulator failed with status {status}")
    return status
