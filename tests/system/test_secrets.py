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


def test_a_relative_secrets_folder_given_to_make_counts_from_where_make_was_started():
    folder = Secrets().folder
    relative = os.path.relpath(folder, ROOT)
    # Only the step that reads the folder, so that the images that other tests run stay as they are.
    result = make("build-arm", "TARGETS=zelt_secrets_source", TOVRA_SECRETS=relative)
    assert result.returncode == 0, result.stdout + result.stderr
    assert SOURCE.read_text().partition("\n")[0] == f"{SOURCE_MARK}{folder}"
    assert not folders_named(os.path.basename(relative))
    Secrets().check_images()


def test_make_refuses_a_secrets_folder_that_does_not_exist(tmp_path):
    result = make("build-arm", "TARGETS=zelt_secrets_source", TOVRA_SECRETS=tmp_path / "secrest")
    assert result.returncode == 2
    assert result.stderr.splitlines()[0] == (
        f"secrets: the secrets folder {tmp_path}/secrest does not exist: set TOVRA_SECRETS to the one that you have, "
        "or make this one (mkdir) and run make, which fills it with new secrets"
    )
    assert not (tmp_path / "secrest").exists()


def test_make_fills_an_empty_secrets_folder_and_says_so(tmp_path):
    (tmp_path / "mine").mkdir()
    result = make("secrets", TOVRA_SECRETS=tmp_path / "mine")
    assert result.returncode == 0
    assert result.stdout.startswith(f"secrets: made new development secrets in {tmp_path}/mine: ")
    assert (tmp_path / "mine" / "root.key").is_file()
    assert make("secrets", TOVRA_SECRETS=tmp_path / "mine").stdout == ""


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
def test_the_tools_refuse_a_secrets_folder_that_does_not_exist_and_make_none(tmp_path, new_board, command):
    release = tmp_path / "release"
    Release().add_firmware(b"code", 0x100000).add_bitstream(b"logic").sign(Secrets().root()).write(release)
    board = new_board("--security", "enforced").folder
    before = {path: path.read_bytes() for path in board.glob("*.bin")}
    arguments = command.format(firmware=built("images/hello.bin"), release=release, board=board).split()
    environment = os.environ | {"TOVRA_SECRETS": "secrest"}
    result = subprocess.run([ROOT / "tovractl", *arguments], cwd=tmp_path, env=environment, capture_output=True,
                            text=True, timeout=PATIENCE)
    assert (result.returncode, result.stderr) == (2, (
        f"tovractl: the secrets folder {tmp_path}/secrest does not exist: set TOVRA_SECRETS to the one that you have, "
        "or make this one (mkdir) and run make, which fills it with new secrets\n"
    ))
    assert not (tmp_path / "secrest").exists() and not (tmp_path / "board").exists()
    assert {path: path.read_bytes() for path in board.glob("*.bin")} == before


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
