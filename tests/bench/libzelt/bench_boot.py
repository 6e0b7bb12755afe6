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
    bare_work = floors("EEPROM", "mounting", "key derivations", "signature checks", "counter write")
    boot_floors = {"load": load_floor, **bare_work, "secure element": element}
    boot_floor = sum(boot_floors.values())
    ends = [boot.time_of(line) for line in STAGES.values()]
    table = [f"{end - start:7.3f} s  {stage}" for stage, (start, end) in zip(STAGES, itertools.pairwise([0, *ends]))]
    remark = "\n".join([*table, f"floors: {listed(boot_floors)}"])
    record("boot", ends[-1], floor=boot_floor, target=1.25 * boot_floor, unit="s", remark=remark)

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

    # The handshake and the signature checks get no floor.
    floors = {name: bare.number(f"floor {name}") / 1e6 for name in ("TLS records", "loaded hash", *LOAD_FLOORS[1:])}
    floor = sum(floors.values())
    rate = (tmp_path / "large/release/firmware.bin").stat().st_size / (end["seconds"] - start["seconds"]) / 1e6
    remark = f"{rate:.2f} MB/s on a link of 11.8 MB/s; floors: {listed(floors)}"
    record("netboot", end["busy"] - start["busy"], floor=floor, target=1.5 * floor, unit="s", remark=remark)
