"""How long an update of 256 KiB takes over the HS bus."""
import re

from support.fallback_board import bus_release
from tovractl.hsbus import update
from tovractl.kermit.link import FROM_SENDER
from tovractl.kermit.packet import MARK
from tovractl.storage.client import StorageClient

SIZE = 256 * 1024
POLL_SECONDS = 0.010


def test_install_bus(fallback, record, tmp_path):
    packets = set()
    transfers = {True: 0, False: 0}

    def count(frame, to_board):
        """A packet that is sent again does not raise the floor."""
        if frame.protocol == FROM_SENDER and frame.payload.startswith(MARK):
            transfers[to_board] += frame.payload[3:4] == b"S"
            packets.add((to_board, transfers[to_board], frame.payload[2]))
        return [frame]

    device = fallback(faults=count)
    files = bus_release(tmp_path / "release", bitstream_size=SIZE)
    client = StorageClient(device.route)
    packets.clear()
    update.install(client, files)
    device.run.expect("Entered Updated State.")
    device.switch_off()

    seconds = device.run.time_of("Entered Updated State.") - device.run.time_of("Entered Updatable State.")
    flash = device.run.flash_busy_seconds()
    # Each side waits for the acknowledgement of a packet before it sends the next, and the board moves them at its
    # polls, so every packet costs a poll; but the host's next transfer can begin at the poll that carries the board's
    # last packet. The chips work between the polls, so the longer of the two bounds it.
    polls = len(packets) - transfers[False]
    # A chunk is written before the board answers it, but between two of its polls: the programs, each followed by
    # the driver's status poll of 1 ms, would add more than the figure spends beyond the polls if they came between.
    floor = max(polls * POLL_SECONDS, flash)
    programs = sum(int(count) for count in re.findall(r"qspi\d: (\d+) programs", " ".join(device.run.notes)))
    remark = (
        f"{sum(map(len, files.values()))} bytes in {len(packets)} packets, {polls} polls apart; "
        f"the flash was busy for {flash:.2f} s; its {programs} programs, each with the driver's status poll of "
        f"1 ms after it, would take {programs / 1000:.2f} s"
    )
    record("install_bus", seconds, target=1.25 * floor, floor=floor, unit="s", remark=remark)
