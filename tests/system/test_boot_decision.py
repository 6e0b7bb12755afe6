"""The boot decision on the ARM images, in the cells whose ways through it only the board shows. The whole table of
counters and releases runs natively (BootDecisionTable). The count-down of a firmware that hangs, the watchdog's reset
of one with its interrupts masked or open, the restarts of a bitstream that never configures, and a count that cannot be
written before a release with or without a bitstream are in test_secure_boot.py. Each cell ends, within its starts, in
the firmware or in a fallback mode where a host installs a good release that then boots."""
import pytest

from support import spinning
from support.fallback_board import bus_release
from support.recovery import HELLO, SERVING, hello, start_installing
from support.virtual_board import PATIENCE, tovractl
from tovractl.hsbus import connection, update
from tovractl.security.secrets_folder import Secrets
from tovractl.storage.client import StorageClient

COUNTER = "/flash0/startup.mon"
NOT_COUNTED = "The attempt could not be counted: the logic keeps the first-stage loader's design for fallback mode"
RESTARTING = "first-stage loader configures the logic again"
RESET = "PCAP:Fabric is Initialized done"

# Where the count cannot be written, and the counter reads as missing.
UNWRITABLE = {
    "full flash0": lambda board: board.fill("/flash0/old{}.bin"),
    "a folder of its name": lambda board: board.put(f"{COUNTER}/in the way", b""),
}


@pytest.mark.parametrize("fault, counter", [("never-done", "full flash0"), ("dma-error", "a folder of its name")])
def test_the_main_image_leaves_the_logic_alone_for_an_attempt_that_it_cannot_count(
    new_board, fallback, tmp_path, fault, counter
):
    board = new_board("--security", "enforced")
    bus_release(tmp_path / "bad", seed=1)
    tovractl("board", "put", board.folder, tmp_path / "bad", "/flash0")
    board.configure("logic", fault=fault)
    UNWRITABLE[counter](board)
    # The first start reaches fallback mode with the first-stage loader's design, and a host installs a release.
    device = fallback(board)
    files = bus_release(tmp_path / "good", seed=2)
    update.install(StorageClient(device.route), files)
    device.switch_off()
    console = device.run.console
    assert "Failed to create Boot Monitor file" in console and NOT_COUNTED in console
    # The line tells what was written, and that nothing was.
    assert "Boot counter not decremented to 4: the write failed" in console
    assert "Decremented boot counter" not in console
    assert RESET not in console and RESTARTING not in console
    assert console.count("CAL: Running startup wrapper thread") == 1
    assert not device.run.complaints
    # The new release's bitstream configures, and the update made room for the count, or took away what stood in its
    # place: the first start counts.
    board.configure("logic", fault="none")
    started = board.run(until=HELLO).console
    assert "Decremented boot counter to 4 and converted to (count version crc)4 0 50665" in started
    assert "Waiting for user firmwareupdate" not in started


def test_an_update_over_ethernet_takes_away_a_folder_in_the_counters_place_and_the_next_start_counts(
    new_board, lan, tmp_path
):
    board = new_board("--security", "enforced")
    board.install(hello(b"old"))
    UNWRITABLE["a folder of its name"](board)
    tool = start_installing(lan, hello(b"new").write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert "Boot counter not decremented to 4: the write failed" in run.console
    started = board.run(image="recovery", until=HELLO).console
    assert "Decremented boot counter to 4 and converted to (count version crc)4 0 50665" in started
    assert SERVING not in started


def test_the_recovery_image_does_not_count_a_load_that_empties_the_logic_and_takes_a_release(board, lan, tmp_path):
    board.install(hello().add_bitstream(bytes(1000)).sign(Secrets().root()))
    board.configure("logic", fault="never-done")
    tool = start_installing(lan, hello(b"new").write(tmp_path / "release"))
    run = lan.plug_in(board, image="recovery")
    assert tool.wait(PATIENCE) == 0
    run.stop()
    assert "PCAP_FPGA_DONE_FAIL" in run.console and SERVING in run.console
    assert "Decremented boot counter" not in run.console and RESTARTING not in run.console
    assert not run.complaints
    board.configure("logic", fault="none")
    assert "Decremented boot counter to 4" in board.run(image="recovery", until=HELLO).console




def test_a_firmware_that_spins_with_interrupts_open_after_fallback_mode_timed_out_is_reset_and_a_host_updates_it(
    new_board, bus, tmp_path
):
    """The time-out of fallback mode hands off with the middleware running and a host on the bus, which floods the
    board while the firmware spins with interrupts open. The watchdog's reset brings fallback mode back, where the
    host installs a release that then boots."""
    board = new_board("--security", "enforced")
    board.install(spinning.spinning().sign(Secrets().root()))
    UNWRITABLE["full flash0"](board)
    host = bus.start_host()
    # Idle time is skipped, so the 12 minutes of fallback mode pass in seconds.
    run = bus.plug_in(board, "--clock", "warp")
    run.expect("Waiting for user firmwareupdate...")
    (node,) = host.wait_for_nodes(1, PATIENCE)
    flood = spinning.BusFlood(host, node)
    run.expect("Waiting for user firmwareupdate Timeout!")
    spinning.spun_until_the_watchdog(run, while_spinning=flood)
    assert flood.sent > 1000
    run.expect("Waiting for user firmwareupdate...")
    (node,) = host.wait_for_nodes(1, PATIENCE)
    update.install(StorageClient(connection.connect(host, node)), bus_release(tmp_path / "good"))
    run.stop()
    assert not run.complaints
    board.run(until=HELLO)
