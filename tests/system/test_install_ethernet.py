"""What `tovractl install --ethernet` does before it has a board's connection."""
import os
import signal
import socket
import subprocess

import pytest

from support.flash0_room import FLASH0_ROOM, flash0_share
from support.flash_reader import parts_left
from support.recovery import HELLO, announced, hello, start_installing
from support.virtual_board import PATIENCE, tovractl
from tovractl.paths import ROOT, built
from tovractl.network import tap
from tovractl.security.release import Release
from tovractl.security.secrets_folder import Secrets


def release(folder, *more_files):
    made = Release().add_firmware(b"code", 0x100000).sign(Secrets().root())
    made.files |= dict.fromkeys(more_files, b"")
    return made.write(folder)


@pytest.mark.parametrize("name", ["nodes/a.bin", "model.json", "dataModels/firmware/package.json", "appl"])
def test_a_file_that_the_board_would_misplace_or_drop_stops_the_update_before_it_begins(lan, tmp_path, name):
    result = tovractl("install", release(tmp_path, name), "--ethernet", status=2, prefix=lan.prefix)
    assert result.stderr == f"tovractl: the recovery image cannot store a file as {name}\n"


def test_the_boot_up_indication_is_answered_to_the_group(lan, tmp_path):
    group = ("239.1.1.25", 30201)
    board = lan.socket(socket.SOCK_DGRAM)
    board.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    board.bind(group)
    board.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group[0]) + bytes(4))
    start_installing(lan, release(tmp_path))

    board.sendto(b"BOOT!", group)
    assert [board.recvfrom(64) for _ in range(2)][1] == (b"BOOTACK!", (tap.HOST_ADDRESS, 30201))


def test_a_board_that_waits_for_a_boot_server_is_not_taken_for_one_in_fallback_mode(new_board, lan, tmp_path):
    lan.plug_in(new_board("--security", "enforced", "--production")).expect("Starting to listen for bootserver beacon")
    assert announced(lan)[1] == "0"

    result = tovractl("install", release(tmp_path / "release"), "--ethernet", "--timeout", 2, status=1, prefix=lan.prefix)
    assert result.stderr == "tovractl: a board did not ask for an update within 2 s\n"


def test_without_a_network_it_says_what_to_do(tmp_path):
    result = tovractl("install", release(tmp_path), "--ethernet", "--timeout", 2, status=1, prefix=["unshare", "-rn"])
    assert result.stderr == (
        "tovractl: there is no network to find a board on: "
        "start the board with --tap first, in the same network namespace\n"
    )


# What the board does with what it took of an update that has not ended well.
WITHDRAWN = "Removed the files of an update, since"


def updating(lan, board, folder) -> tuple:
    """The tool, the board's run and its address, once the first file is on its way. Before the board removes anything,
    the tool has said what it knows of the room and what it cannot know."""
    tool = start_installing(lan, folder, stderr=subprocess.PIPE)
    run = lan.plug_in(board, image="recovery")
    address, room = tool.stdout.readline().split(" ", 1)
    assert room == (
        f"the release takes {flash0_share(folder)} bytes of flash0, of the {FLASH0_ROOM} that an empty one holds; "
        "what else the board keeps there, Ethernet cannot see, so it may yet refuse a file as too large: then it "
        "holds no release, nor any part of the new one\n"
    )
    assert tool.stdout.readline().startswith(
        f"{address} removes its release when it takes the first file (the images on /flash0, META, nodes, appl, "
        "the data-model folders, pluginOptions and the boot counter; the key store stays): sending "
    )
    return tool, run, address


def on_flash0(folder) -> dict[str, bytes]:
    """A release's files by their names under /flash0."""
    return {path.relative_to(folder).as_posix(): path.read_bytes() for path in folder.rglob("*") if path.is_file()}


def test_a_stopped_update_ends_at_once_and_says_what_the_board_holds(new_board, lan, tmp_path):
    board = new_board("--security", "enforced")
    folder = hello(os.urandom(2_000_000)).write(tmp_path / "release")
    tool, run, address = updating(lan, board, folder)
    run.expect("An update begins")
    tool.send_signal(signal.SIGINT)
    assert tool.wait(PATIENCE) == 130 and tool.stdout.read() == ""
    run.expect(WITHDRAWN)
    run.stop()
    assert parts_left(board.folder, on_flash0(folder)) == []
    assert tool.stderr.read() == (
        f"tovractl: stopped: {address}: it holds no release now, and removes what it took of the new one as the "
        f"connection ends; it waits in fallback mode for one: run 'tovractl install {folder} --ethernet' to update it\n"
    )


def test_a_release_that_no_flash0_holds_is_refused_before_a_board_is_held_and_the_board_boots_its_own(
    new_board, lan, tmp_path
):
    board = new_board("--security", "enforced")
    old = hello(b"old")
    board.install(old)
    folder = hello(os.urandom(FLASH0_ROOM)).write(tmp_path / "release")
    run = lan.plug_in(board, image="recovery")
    result = tovractl("install", folder, "--ethernet", status=2, prefix=lan.prefix)
    assert result.stdout == "" and result.stderr == (
        f"tovractl: {folder} takes {flash0_share(folder)} bytes of flash0, more than the {FLASH0_ROOM} that an "
        "empty one holds, so nothing was sent\n"
    )
    run.expect(HELLO)
    run.stop()
    assert all(board.get(f"/flash0/{name}") == data for name, data in old.files.items())
    # What the tool takes for the room of an empty flash0 is more than our own file system finds there.
    (tmp_path / "as_large").write_bytes(bytes(FLASH0_ROOM))
    blank = new_board()
    assert "No space left" in tovractl("board", "put", blank.folder, tmp_path / "as_large", "/flash0/a", status=1).stderr


def test_a_release_too_large_for_what_the_board_has_left_is_reported_at_the_write_that_fails(new_board, lan, tmp_path):
    board = new_board("--security", "enforced")
    board.install(hello(b"old"))
    # What the update leaves alone takes the rest, so that the old release's room is all that the new one has.
    board.fill("/flash0/kept/{}")
    folder = hello(os.urandom(2_000_000)).write(tmp_path / "release")
    tool, run, address = updating(lan, board, folder)
    assert tool.wait(PATIENCE) == 1
    run.expect(WITHDRAWN)
    run.stop()
    assert tool.stderr.read() == (
        f"tovractl: the update of {address} failed: firmware.bin: write failed with -28 (No space left on device); "
        "it holds no release now, and removes what it took of the new one as the connection ends; it waits in "
        "fallback mode for one\n"
    )
    assert parts_left(board.folder, on_flash0(folder)) == []


NO_NETWORK = "there is no network to {} on: start the board with --tap first, in the same network namespace"


@pytest.mark.parametrize(
    "command, line",
    [
        ("serve {release}", NO_NETWORK.format("serve boards")),
        ("serve {release} --interface tap9", "there is no network interface tap9 to serve boards on"),
        ("install {release} --ethernet", NO_NETWORK.format("find a board")),
        ("install {release} --ethernet 169.254.1.2", NO_NETWORK.format("find a board")),
    ],
)
@pytest.mark.parametrize("loopback", ["down", "up"])
def test_serve_and_install_refuse_a_namespace_without_a_network_before_they_wait(tmp_path, command, line, loopback):
    made = tmp_path / "release"
    tovractl("release", "new", made, "--firmware", built("images/hello.bin"))
    tool = [ROOT / "tovractl", *command.format(release=made).split()]
    # A namespace of the test's own, with nothing in it but the loopback.
    prefix = ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "-"] if loopback == "up" else ["unshare", "-rn"]
    result = subprocess.run([*prefix, *tool], capture_output=True, text=True, timeout=PATIENCE)
    assert (result.returncode, result.stdout, result.stderr) == (1, "", f"tovractl: {line}\n")
