"""A board in the fallback mode of the main image, with a host that has a route to it."""
import random
from pathlib import Path

from support.hs_bus import Bus
from support.virtual_board import PATIENCE, VirtualBoard
from tovractl.errors import ToolError
from tovractl.hsbus import connection, update
from tovractl.paths import built
from tovractl.security.release import Release, encryption_keys
from tovractl.security.secrets_folder import Secrets


def bus_release(folder: Path, bitstream_size: int = 1000, seed: int = 0, key: str = "") -> dict[str, bytes]:
    """Writes a signed release of the example, under the key of that name, and gives its files in sending order."""
    release = Release(key=key and encryption_keys(Secrets())[key])
    release.add_firmware(built("images/hello.bin").read_bytes(), 0x100000)
    release.add_bitstream(random.Random(seed).randbytes(bitstream_size)).sign(Secrets().root()).write(folder)
    return update.release_files(folder)


def waiting_board(new_board, bus, **keywords):
    """A new board that waits for an update, and the host that has seen its node but not yet spoken to it. `keywords`
    are those of `VirtualBoard.start`."""
    board = new_board("--security", "enforced")
    host = bus.start_host()
    run = bus.plug_in(board, **keywords)
    run.expect("Waiting for user firmwareupdate...")
    (node,) = host.wait_for_nodes(1, PATIENCE)
    return board, host, run, node


class FallbackBoard:
    """`options` are those of `board run`. The board has the bus to itself."""

    def __init__(self, bus: Bus, board: VirtualBoard, *options, **host_options):
        self.board = board
        self._bus = bus
        self._host_options = host_options
        self._power_on(*options)

    def reset(self, *options, **route_options):
        """Switches the board off and on, and connects again."""
        self.switch_off()
        self._power_on(*options, **route_options)

    def switch_off(self):
        self.run.stop()
        self.host.close()

    def _power_on(self, *options, **route_options):
        """A board that leaves the bus before it is connected, by a power cut say, leaves the bus free for the next."""
        self.host = self._bus.start_host(**self._host_options)
        self.run = self._bus.plug_in(self.board, *options)
        self.run.expect("Waiting for user firmwareupdate...")
        try:
            (self.node,) = self.host.wait_for_nodes(1, PATIENCE)
            self.route = connection.connect(self.host, self.node, **route_options)
        except ToolError:
            self.host.close()
            raise
