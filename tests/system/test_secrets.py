"""The secrets folder: where make and the tools look for it, and who may make one."""
import argparse
import os
import subprocess

import pytest

from support.virtual_board import PATIENCE, target_image, tovractl
from tovractl.commands import board_new
from tovractl.flash import DEFAULT_CHIP
from tovractl.paths import BUILD, ROOT, built
from tovractl.security.release import Release
from tovractl.security.secrets_folder import SOURCE, SOURCE_MARK, Secrets, fill

# The make of a test runs inside the make of the whole suite, whose settings must not reach it.
MAKE_ENVIRONMENT = {name: value for name, value in os.environ.items() if not name.startswith(("MAKE", "MFLAGS"))}


def make(*arguments, cwd=ROOT, **environment) -> subprocess.CompletedProcess:
    command = ["make", "--no-print-directory", "JOBS=4", *arguments]
    return subprocess.run(command, cwd=cwd, env=MAKE_ENVIRONMENT | environment, capture_output=True, text=True,
                          timeout=PATIENCE)


def folders_named(name: str) -> list:
    """Those in the folder where the build reads the secrets, which a relative path would count from if it went wrong."""
    return [path for path in (BUILD / "arm").rglob(name) if path.is_dir()]


def test_a_relative_secrets_folder_given_to_make_reaches_the_build_whole():
    folder = Secrets().folder
    relative = os.path.relpath(folder, ROOT)
    # Only the step that reads the folder, so that the images that other tests run stay as they are.
    result = make("build-arm", "TARGETS=zelt_secrets_source", TOVRA_SECRETS=relative)
    assert result.returncode == 0, result.stdout + result.stderr
    assert SOURCE.read_text().partition("\n")[0] == f"{SOURCE_MARK}{folder}"
    assert not folders_named(os.path.basename(relative))
    Secrets().check_images()


@pytest.mark.parametrize("started", ["in the tree", "elsewhere, with -C", "in a folder of the tree, with -C"])
def test_a_relative_secrets_folder_given_to_make_counts_from_where_make_was_started(tmp_path, started):
    where, options = {"in the tree": (ROOT, []), "elsewhere, with -C": (tmp_path, ["-C", ROOT]),
                      "in a folder of the tree, with -C": (ROOT / "docs", ["-C", ".."])}[started]
    folder = Secrets().folder
    if where == tmp_path:
        folder = tmp_path / "mine"
        folder.mkdir()
        fill(folder)
    # A whole folder, of which make makes nothing and says nothing; counted from elsewhere, it would be missing. A
    # shell that starts make sets PWD to where it stands.
    result = make(*options, "secrets", cwd=where, PWD=str(where), TOVRA_SECRETS=os.path.relpath(folder, where))
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


def test_make_refuses_a_relative_secrets_folder_where_it_cannot_tell_where_it_was_started(tmp_path):
    command = ["make", "--no-print-directory", "-C", ROOT, "secrets"]
    environment = {name: value for name, value in MAKE_ENVIRONMENT.items() if name != "PWD"}
    result = subprocess.run(command, cwd=tmp_path, env=environment | {"TOVRA_SECRETS": "mine"}, capture_output=True,
                            text=True, timeout=PATIENCE)
    assert result.returncode == 2
    assert result.stderr == (
        "Makefile:17: *** TOVRA_SECRETS=mine is relative, and make cannot tell where it was started, since PWD names no "
        "folder: give the secrets folder's full name.  Stop.\n"
    )


def missing(folder) -> str:
    return (
        f"the secrets folder {folder} does not exist: set TOVRA_SECRETS to the folder that holds your secrets (a "
        "relative name counts from where make or tovractl was started); only for a new root, whose boards refuse what "
        f"any other root signs, run mkdir {folder} and then make"
    )


def half_root(folder, kept: str) -> str:
    lost, what = {"root.crt": ("root.key", "key"), "root.key": ("root.crt", "certificate")}[kept]
    return (
        f"{folder} holds {kept} but not {lost}: the root {what} is lost, and a new root would leave the boards made with "
        f"the old one refusing all that the new one signs; to make a new root on purpose, remove {folder}/{kept} and "
        "run make"
    )


def secrets_folder(tmp_path, state: str):
    """A secrets folder that is missing, or whose root lost one of its two files."""
    folder = tmp_path / "secrest"
    if state != "missing":
        folder.mkdir()
        fill(folder)
        (folder / ({"root.crt": "root.key", "root.key": "root.crt"}[state])).unlink()
    return folder


def refusal(folder, state: str) -> str:
    return missing(folder) if state == "missing" else half_root(folder, state)


@pytest.mark.parametrize("state", ["missing", "root.crt", "root.key"])
def test_make_refuses_a_secrets_folder_that_does_not_exist_or_whose_root_is_half_there(tmp_path, state):
    folder = secrets_folder(tmp_path, state)
    before = contents(folder)
    result = make("build-arm", "TARGETS=zelt_secrets_source", TOVRA_SECRETS=folder)
    assert result.returncode == 2
    assert result.stderr.splitlines()[0] == "secrets: " + refusal(folder, state)
    assert contents(folder) == before


def contents(folder) -> dict:
    return {path.name: path.read_bytes() for path in folder.iterdir()} if folder.exists() else {}


def test_make_fills_an_empty_secrets_folder_and_says_so(tmp_path):
    (tmp_path / "mine").mkdir()
    result = make("secrets", TOVRA_SECRETS=tmp_path / "mine")
    assert result.returncode == 0
    assert result.stdout.startswith(f"secrets: made new secrets in {tmp_path}/mine: ")
    assert (tmp_path / "mine" / "root.key").is_file()
    assert make("secrets", TOVRA_SECRETS=tmp_path / "mine").stdout == ""


@pytest.mark.parametrize("state", ["missing", "root.crt", "root.key"])
@pytest.mark.parametrize(
    "command",
    [
        "board new board --security enforced",
        "release new made --firmware {firmware}",
        "install {release} --bus bus --timeout 1",
        "serve {release}",
        "board put {board} {release} /flash0",
    ],
)
def test_the_tools_refuse_a_secrets_folder_that_does_not_exist_or_whose_root_is_half_there(tmp_path, new_board,
                                                                                              command, state):
    release = tmp_path / "release"
    Release().add_firmware(b"code", 0x100000).add_bitstream(b"logic").sign(Secrets().root()).write(release)
    board = new_board("--security", "enforced").folder
    before = {path: path.read_bytes() for path in board.glob("*.bin")}
    folder = secrets_folder(tmp_path, state)
    secrets_before = contents(folder)
    arguments = command.format(firmware=built("images/hello.bin"), release=release, board=board).split()
    environment = os.environ | {"TOVRA_SECRETS": "secrest"}
    result = subprocess.run([ROOT / "tovractl", *arguments], cwd=tmp_path, env=environment, capture_output=True,
                            text=True, timeout=PATIENCE)
    assert (result.returncode, result.stderr) == (2, f"tovractl: {refusal(folder, state)}\n")
    assert contents(folder) == secrets_before and not (tmp_path / "board").exists() and not (tmp_path / "made").exists()
    assert {path: path.read_bytes() for path in board.glob("*.bin")} == before


@pytest.mark.parametrize("state", ["missing", "root.crt", "root.key"])
def test_a_board_without_a_key_store_needs_no_secrets_but_is_refused_beside_a_half_root(tmp_path, state):
    folder = secrets_folder(tmp_path, state)
    environment = os.environ | {"TOVRA_SECRETS": str(folder)}
    result = subprocess.run([ROOT / "tovractl", "board", "new", tmp_path / "board"], env=environment,
                            capture_output=True, text=True, timeout=PATIENCE)
    if state == "missing":
        assert (result.returncode, result.stderr) == (0, "")
    else:
        assert (result.returncode, result.stderr) == (2, f"tovractl: {refusal(folder, state)}\n")
        assert not (tmp_path / "board").exists()


def made_with_other_secrets(folder, monkeypatch, tmp_path):
    """A board made while the images held other secrets: those of a folder that the images have since left."""
    (tmp_path / "other").mkdir()
    fill(tmp_path / "other")
    with monkeypatch.context() as patched:
        patched.setenv("TOVRA_SECRETS", str(tmp_path / "other"))
        patched.setattr(Secrets, "check_images", lambda secrets: None)
        options = {"folder": folder, "security": "enforced", "flash": [DEFAULT_CHIP] * 2, "sd": None, "production": False}
        board_new.make(argparse.Namespace(**options))


@pytest.mark.parametrize(
    "made, image, status",
    [
        ("these", "main", 0),
        ("other", "main", 2),
        ("other", "recovery", 2),
        ("none", "main", 0),
        # What a file of the user's holds is not known.
        ("other", "file", 0),
    ],
)
def test_a_board_made_with_other_secrets_than_the_images_is_refused_in_one_line(tmp_path, monkeypatch, made, image,
                                                                                 status):
    folder = tmp_path / "board"
    if made == "other":
        made_with_other_secrets(folder, monkeypatch, tmp_path)
    else:
        tovractl("board", "new", folder, *(("--security", "enforced") if made == "these" else ()))
    image = target_image("start_test") if image == "file" else image
    until = "target tests: " if image != "main" and image != "recovery" else "init done"
    result = tovractl("board", "run", folder, "--image", image, "--until", until, "--timeout", PATIENCE, status=status)
    refusal = (
        f"tovractl: the board {folder} was made with other secrets than the images in build/images were built with "
        f"(those of {Secrets().folder}): make a new board, or run make with the secrets that made this one\n"
    )
    assert result.stderr == (refusal if status == 2 else "")
