"""A virtual board, driven through tovractl as a user would. Every console is printed, so a failing test shows it."""
import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
from dataclasses import dataclass
from pathlib import Path

from support.flash_reader import FLASH0
from tovractl import flash
from tovractl.board import Board
from tovractl.errors import ToolError
from tovractl.paths import ROOT, built

# Only a hang takes this long, even on a loaded machine.
PATIENCE = 600


def tovractl(*arguments, status=0, prefix=()) -> subprocess.CompletedProcess:
    """Runs one command, which must end with that status (with any, for None). `prefix` is a wrapper such as nsenter."""
    command = [*prefix, ROOT / "tovractl", *map(str, arguments)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=PATIENCE)
    assert status in (None, result.returncode), result.stdout + result.stderr
    return result


def target_image(name: str) -> Path:
    return built(f"arm/target_tests/{name}.elf")


# A line that starts inside another writer's line: with what is left of a syslog line's "[time] [level]", or after it.
_TORN = re.compile(r"^\[[A-Za-z]|^[0-9]+[A-Za-z]")


def torn_lines(console: str) -> list[str]:
    return [line for line in console.split("\n") if _TORN.match(line)]


# How a line of drops ends that stands for others too: one of a drop, or the last of a report, which stands for those
# that no line has counted yet and for none of its own.
MORE = re.compile(r" \((and )?(\d+) more since the last such line(, and the count ends here)?\)$")


def logged_drops(console: str, text: str) -> tuple[int, int]:
    """The lines of the console that report drops of the kind that `text` names, and the drops that they count: one
    for the line's own unless it is the last of its report, and those that it says came since the line before."""
    lines = [line for line in console.splitlines() if text in line]
    endings = [MORE.search(line) for line in lines]
    own = sum(1 for ending in endings if not (ending and ending[3]))
    return len(lines), own + sum(int(ending[2]) for ending in endings if ending)


@dataclass
class Event:
    seconds: float
    source: str
    text: str


class Run:
    """One power-on. `console` has no carriage returns; `output` is the console's bytes as they came."""

    def __init__(self, command: list, timeline: Path):
        self.console = ""
        self.output = b""
        self.complaints = ""
        self.errors = ""  # all of its standard error
        self.status = None
        self._timeline = timeline
        self._seen = 0
        self._ended = False
        self._changed = threading.Condition()
        self._process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self._readers = [threading.Thread(target=read) for read in (self._read_console, self._read_complaints)]
        for reader in self._readers:
            reader.start()

    def _read_console(self):
        while not self._ended:
            text = self._process.stdout.read(65536)
            with self._changed:
                self.output += text
                self.console += text.decode("latin-1").replace("\r", "")
                self._ended = not text
                self._changed.notify_all()

    def _read_complaints(self):
        self.errors = self._process.stderr.read().decode()
        lines = self.errors.splitlines()
        self.complaints = "\n".join(line for line in lines if line.startswith("board:"))

    def expect(self, *texts: str) -> str:
        """Waits until the console shows one of the texts, after that of the last call, and answers which."""
        any_of_them = re.compile("|".join(map(re.escape, texts)))
        with self._changed:
            self._changed.wait_for(lambda: any_of_them.search(self.console, self._seen) or self._ended, PATIENCE)
            found = any_of_them.search(self.console, self._seen)
            assert found, f"the console never showed {' or '.join(map(repr, texts))}"
            self._seen = found.end()
            return found[0]

    def wait_for_text(self, text: str, timeout: float) -> bool:
        """Whether the console shows the text within `timeout` seconds, wherever it stands."""
        with self._changed:
            return self._changed.wait_for(lambda: text in self.console or self._ended, timeout) and text in self.console

    def wait(self, timeout: float | None = None) -> int:
        """Waits until the run ends by itself, and answers its status. One that goes on for `timeout` seconds fails the
        test."""
        if self.status is None:
            try:
                self.status = self._process.wait(timeout)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"board run went on for {timeout} s") from None
            for reader in self._readers:
                reader.join()
            print(self.console, self.complaints, sep="\n")
        return self.status

    @contextlib.contextmanager
    def held_up(self):
        """Keeps the emulator from running meanwhile, as a busy machine may."""
        (emulator,) = Path(f"/proc/{self._process.pid}/task/{self._process.pid}/children").read_text().split()
        os.kill(int(emulator), signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(int(emulator), signal.SIGCONT)

    def stop(self, signal_number=signal.SIGTERM):
        """Switches the board off. A tool that then does not end is killed, and fails the test."""
        self._process.send_signal(signal_number)
        try:
            self._process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self.wait()
            raise AssertionError("board run went on after it was told to stop") from None
        self.wait()

    @property
    def timeline(self) -> list[Event]:
        """The console's lines and the models' notes, in board time."""
        rows = (line.split("\t", 2) for line in self._timeline.read_bytes().decode("latin-1").split("\n")[:-1])
        return [Event(int(nanoseconds) / 1e9, source, text) for nanoseconds, source, text in rows]

    @property
    def notes(self) -> list[str]:
        return [event.text for event in self.timeline if event.source == "board"]

    def flash_busy_seconds(self) -> float:
        """How long the flash chips were busy with programs, erases and register writes, as their models noted."""
        return sum(int(busy) for busy in re.findall(r"busy for (\d+) ns", " ".join(self.notes))) / 1e9

    def time_of(self, text: str) -> float:
        """The board time, in seconds, of the first line or note with that text."""
        return next(event.seconds for event in self.timeline if text in event.text)

    def number(self, label: str) -> float:
        """The number after the label on the console."""
        return float(re.search(re.escape(label) + r"\W*?(-?[\d.]+)", self.console)[1])


class VirtualBoard:
    def __init__(self, folder: Path, *options, copy_of: Path | None = None):
        """A new board made with the options of `board new`, or a copy of the board in the folder `copy_of`."""
        self.folder = folder
        self._runs = []
        if copy_of:
            shutil.copytree(copy_of, folder, ignore=shutil.ignore_patterns("timeline*", "got"))
        else:
            tovractl("board", "new", folder, *options)

    def configure(self, section: str, **values):
        """Changes a section of board.json."""
        board = Board.open(self.folder)
        board.settings.setdefault(section, {}).update(values)
        board.save()

    def put(self, board_path: str, content: bytes):
        flash.put_bytes(Board.open(self.folder), content, board_path)

    def fill(self, pattern: str):
        """Puts files named by the pattern with a number until the volume takes no more, not even a sector."""
        size, number = 1 << 23, 0
        while size >= 512:
            try:
                self.put(pattern.format(number), bytes(size))
                number += 1
            except ToolError:
                size //= 2

    def forget_flash0(self):
        """Leaves flash0 blank, and flash1 as it is: the next put formats flash0 afresh."""
        chip = self.folder / "qspi0.bin"
        content = chip.read_bytes()
        chip.write_bytes(content[:FLASH0] + b"\xff" * (len(content) - FLASH0))

    def get(self, board_path: str) -> bytes:
        flash.get(Board.open(self.folder), board_path, self.folder / "got")
        return (self.folder / "got").read_bytes()

    def install(self, release):
        """Puts a `tovractl.security.release.Release` onto /flash0."""
        with tempfile.TemporaryDirectory() as folder:
            flash.put(Board.open(self.folder), release.write(Path(folder)), "/flash0")

    def start(self, *options, image="main", until=None, prefix=()) -> Run:
        """Powers it on in the background, with further options of `board run`."""
        timeline = self.folder / f"timeline{len(self._runs)}"
        options = ["--image", image, "--timeout", PATIENCE, "--timeline", timeline, *options]
        options += [f"--until={until}"] if until else []
        self._runs.append(Run([*prefix, ROOT / "tovractl", "board", "run", self.folder, *map(str, options)], timeline))
        return self._runs[-1]

    @property
    def last_run(self) -> Run:
        """The run that was started last."""
        return self._runs[-1]

    def run(self, *options, until: str, status=0, complaints=False, **keywords) -> Run:
        """Runs it until the text appears. Unless `complaints`, the models must have had nothing to object to."""
        run = self.start(*options, until=until, **keywords)
        assert run.wait() == status
        assert complaints or not run.complaints
        return run

    def run_target_test(self, name: str, *options, **keywords) -> Run:
        """Runs the cases of a `tovra_target_test`, which must all pass."""
        run = self.run(*options, image=target_image(name), until="target tests: ", **keywords)
        assert "target tests: all passed" in run.console, re.findall("FAILED.*", run.console)
        return run

    def switch_off(self):
        for run in self._runs:
            run.stop()
