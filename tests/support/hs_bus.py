"""An HS bus of a test's own."""
import tempfile
from pathlib import Path

from support.virtual_board import Run, VirtualBoard
from tovractl.hsbus.host import Host


class Bus:
    def __init__(self):
        # Not under pytest's folder, whose path may be longer than a socket's can be.
        self._folder = tempfile.TemporaryDirectory()
        self.path = Path(self._folder.name) / "bus"
        self._hosts = []

    def start_host(self, **options) -> Host:
        self._hosts.append(Host(self.path, **options))
        return self._hosts[-1]

    def plug_in(self, board: VirtualBoard, *options, **keywords) -> Run:
        """Powers the board on, as `VirtualBoard.start` does."""
        return board.start("--bus", self.path, *options, **keywords)

    def close(self):
        for host in self._hosts:
            host.close()
        self._folder.cleanup()
