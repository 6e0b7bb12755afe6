import itertools
import random
import re

from support.lan import TAP
from support.probe import Probe
from support.virtual_board import tovractl
from tovractl.paths import ROOT, built
from tovractl.security.streams import DICTIONARY_SIZE, ENCF_BLOCK_SIZE

MIB = 1 << 20
LOAD_FLOORS = ["flash read", "SHA-256", "AES", "LZMA"]

# The line that ends each stage of a boot.
STAGES = {
    "reset, kernel and EEPROM": "FileSystemInit (",
    "mounting": "Filesystem initialized",
    "keys, secure element and key store": "Checking Boot counter",
    "verifying, loading and counting the boot": "handoff to",
}


def board_with_firmware(new_board, folder, size):
    """Behind hello come short pieces of real ARM code, which pack about as well as a firmware does."""
    code = built("images/tovra_main.bin").read_bytes()
    starts = random.Random(1).choices(range(0, len(code) - 16, 4), k=size // 16)
    folder.mkdir()
    firmware = built("images/hello.bin").read_bytes() + b"".join(code[start : start + 16] for start in starts)
    (folder / "firmware").write_bytes(firmware[:size])
    board = new_board("--security", "enforced")
    tovractl("release", "new", folder / "release", "--firmware", folder / "firmware", "--compress", "--encrypt")
    tovractl("board", "put", board.folder, folder / "release", "/flash0")
    return board


def baud_rate() -> float:
    """The console's rate: the setting of the baud generator from 100 MHz that comes closest to 115200 Bd from above,
    as the console driver picks it."""
    settings = []
    for divider in range(4, 255):
        generator = 100_000_000 // (115_200 * (divider + 1))
        settings.append((100_000_000 // (generator * (divider + 1)) - 115_200, generator * (divider + 1)))
    return 100e6 / min(settings, key=lambda setting: setting[0])[1]


# Characters that can still be in the UART at handoff: its FIFO and the one on the line.
UART_HELD = 65


def programs(run) -> int:
    """How many programs the flash chips carried out, as their models noted."""
    return sum(int(count) for count in re.findall(r"qspi\d: (\d+) programs", " ".join(run.notes)))


def console_seconds(run, until: str) -> float:
    """The least time that the console's characters up to the end of that line take on the line, less those that
    the UART can still hold. Each line ends in a carriage return and a line feed."""
    console = run.console[: run.console.index("\n", run.console.index(until)) + 1]
    return max(0, len(console) + console.count("\n") - UART_HELD) * 10 / baud_rate()


def listed(seconds: dict) -> str:
    return ", ".join(f"{name} {value:.3f}" for name, value in seconds.items())


def test_load_and_boot(new_board, record, tmp_path):
    board = board_with_firmware(new_board, tmp_path / "large", 4 * MIB)
    boot = board.run(until="Hello from the installed firmware")
    bare = board.run_target_test("load_bench")
    smaller = board_with_firmware(new_board, tmp_path / "small", 2 * MIB).run_target_test("load_bench")

    def floors(*names):
        return {name: bare.number(f"floor {name}") / 1e6 for name in names}

    load_floors = floors(*LOAD_FLOORS)
    load_floor = sum(load_floors.values())
    stored = (tmp_path / "large/release/firmware.bin").stat().st_size
    remark = f"{stored} bytes stored; floors: {listed(load_floors)}"
    record("load", bare.number("load time") / 1e6, floor=load_floor, target=1.15 * load_floor, unit="s", remark=remark)

    element = int(re.search(r"secure element: active for (\d+) ns", str(boot.notes))[1]) / 1e9
    bare_work = floors("EEPROM", "mounting", "key derivations", "signature checks")
    # Every program that the boot makes, the boot counter's commit, takes at least as long as the bare driver's
    # program of a word, with the status polls after it.
    commit = programs(boot) * bare.number("floor word programs") / bare.number("programs of a word") / 1e6
    console = console_seconds(boot, "handoff to")
    boot_floors = {"load": load_floor, **bare_work, "counter commit": commit, "secure element": element, "console": console}
    boot_floor = sum(boot_floors.values())
    # The target stays what it was: a quarter above the floor before that took in the console and the whole commit.
    target = 1.25 * (boot_floor - commit - console + bare.number("floor counter write") / 1e6)
    ends = [boot.time_of(line) for line in STAGES.values()]
    table = [f"{end - start:7.3f} s  {stage}" for stage, (start, end) in zip(STAGES, itertools.pairwise([0, *ends]))]
    remark = "\n".join([*table, f"{programs(boot)} programs; floors: {listed(boot_floors)}"])
    record("boot", ends[-1], floor=boot_floor, target=target, unit="s", remark=remark)

    needed = DICTIONARY_SIZE + ENCF_BLOCK_SIZE
    remark = f"{smaller.number('peak heap'):.0f} for a firmware of half the size"
    record("load_heap", bare.number("peak heap"), floor=needed, target=needed + 256 * 1024, unit="bytes", remark=remark)


def test_netboot(new_board, lan, record, tmp_path):
    board = board_with_firmware(new_board, tmp_path / "large", 4 * MIB)
    bare = board.run_target_test("load_bench")
    board.configure("pins", production=True)
    lan.spawn(ROOT / "tovractl", "serve", tmp_path / "large/release", "--once", "--interface", TAP)
    with Probe(states=["zelt::tls_comm::connect", "tovra::stopTcpIpStack"], prefix=lan.prefix) as probe:
        assert lan.plug_in(board, *probe.options, until="Hello from the installed firmware").wait() == 0
    start, end = probe.states()

    # The release's authorisation is checked with the same signatures as a boot from flash checks.
    names = ("TLS handshake", "signature checks", "TLS records", "loaded hash", *LOAD_FLOORS[1:])
    floors = {name: bare.number(f"floor {name}") / 1e6 for name in names}
    floor = sum(floors.values())
    # The target stays what it was: half as much again as the floor before that took in these two.
    target = 1.5 * (floor - floors["TLS handshake"] - floors["signature checks"])
    rate = (tmp_path / "large/release/firmware.bin").stat().st_size / (end["seconds"] - start["seconds"]) / 1e6
    remark = f"{rate:.2f} MB/s on a link of 11.8 MB/s; floors: {listed(floors)}"
    record("netboot", end["busy"] - start["busy"], floor=floor, target=target, unit="s", remark=remark)
