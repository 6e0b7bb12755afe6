"""What the two images hold."""
import os
import re
import subprocess

import pytest

from support.virtual_board import PATIENCE
from tovractl.paths import ROOT, built
from tovractl.security.release import Release
from tovractl.security.secrets_folder import Secrets, fill

# From the start of the first flash chip to the crash area.
BOOT_AREA = 0x220000

def symbols_of(image: str) -> str:
    return subprocess.check_output(["arm-none-eabi-nm", "--demangle", built(f"images/tovra_{image}.elf")], text=True)


def test_only_the_main_image_holds_the_middleware():
    for namespace in (" cmb::", " ds::"):
        assert namespace in symbols_of("main")
        assert namespace not in symbols_of("recovery")


@pytest.mark.parametrize("image", ["main", "recovery"])
def test_an_image_ends_below_the_crash_area_and_holds_no_signing_or_firmware_key(image):
    content = built(f"images/tovra_{image}.bin").read_bytes()
    secrets = Secrets()
    root = secrets.root()
    assert len(content) <= BOOT_AREA
    assert root.der in content
    assert secrets.firmware_key not in content
    assert root.key_pem.splitlines()[1] not in content


def link_padded(tmp_path, image: str, padding: int, checked=True) -> subprocess.CompletedProcess:
    """The build's own step for the image, with `padding` more bytes of data, into tmp_path; the link alone unless
    `checked`."""
    (tmp_path / "padding.bin").write_bytes(os.urandom(padding))
    section = ".data=.rodata.padding,alloc,load,readonly,data,contents"
    objcopy = ["arm-none-eabi-objcopy", "-I", "binary", "-O", "elf32-littlearm", "-B", "arm", "--rename-section"]
    subprocess.run([*objcopy, section, "padding.bin", "padding.o"], cwd=tmp_path, check=True)
    commands = subprocess.check_output(["ninja", "-C", ROOT / "build/arm", "-t", "commands", image], text=True)
    step = commands.splitlines()[-1].replace(f"{ROOT}/build/images/", f"{tmp_path}/")
    elf = f"-o {tmp_path}/{image}.elf"
    assert elf in step and "check_image_size" in step
    step = step.replace(elf, f"{elf} {tmp_path}/padding.o -Wl,--undefined=_binary_padding_bin_start")
    if not checked:
        step = " && ".join(part for part in step.split(" && ") if elf in part)
    return subprocess.run(["bash", "-c", step], cwd=ROOT / "build/arm", capture_output=True, text=True, timeout=PATIENCE)


@pytest.mark.parametrize("image", ["tovra_main", "tovra_recovery"])
def test_the_build_refuses_an_image_that_reaches_into_the_crash_area(tmp_path, image):
    # The translation table's alignment of 16 KiB takes up to as much of the padding, or adds it.
    slack = 0x4000
    room = BOOT_AREA - built(f"images/{image}.bin").stat().st_size
    fitting = link_padded(tmp_path, image, room - slack)
    assert fitting.returncode == 0, fitting.stdout + fitting.stderr
    assert BOOT_AREA - 2 * slack < (tmp_path / f"{image}.bin").stat().st_size <= BOOT_AREA

    refused = link_padded(tmp_path, image, room + slack)
    said = " ".join((refused.stdout + refused.stderr).split())
    taken = re.search(rf"{image}.bin takes (\d+) bytes, (\d+) more than the {BOOT_AREA} bytes of the boot area", said)
    assert refused.returncode != 0 and taken, refused.stdout + refused.stderr
    assert int(taken[1]) > BOOT_AREA and int(taken[2]) == int(taken[1]) - BOOT_AREA
    # Removed, so that the next build links it again.
    assert not (tmp_path / f"{image}.bin").exists() and not (tmp_path / f"{image}.elf").exists()


@pytest.mark.parametrize("over", [False, True])
def test_the_first_stage_loader_starts_only_an_image_that_fits_in_the_boot_area(board, tmp_path, over):
    slack = 0x4000
    room = BOOT_AREA - built("images/tovra_main.bin").stat().st_size
    assert link_padded(tmp_path, "tovra_main", room + (slack if over else -slack), checked=False).returncode == 0
    padded = tmp_path / "tovra_main.elf"
    if not over:
        board.run(image=padded, until="UCOS init done")
        return
    run = board.start(image=padded)
    assert run.wait() == 2
    said = re.search(rf"board: {padded} takes (\d+) bytes, (\d+) more than the {BOOT_AREA} bytes of the boot area", run.complaints)
    assert said and int(said[1]) - int(said[2]) == BOOT_AREA, run.complaints
    assert not run.console


@pytest.mark.parametrize(
    "command, made",
    [
        ("board new board --security enforced", "board"),
        ("release new made --firmware {firmware}", "made"),
        ("install {release} --bus bus --timeout 1", "bus"),
        ("serve {release}", None),
    ],
)
def test_the_tools_refuse_other_secrets_than_the_images_were_built_with(tmp_path, command, made):
    release = tmp_path / "release"
    Release().add_firmware(b"code", 0x100000).add_bitstream(b"logic").sign(Secrets().root()).write(release)
    arguments = command.format(firmware=built("images/hello.bin"), release=release).split()
    (tmp_path / "other").mkdir()
    fill(tmp_path / "other")
    # A relative name counts from where the user stands.
    environment = os.environ | {"TOVRA_SECRETS": "other"}
    command = [ROOT / "tovractl", *arguments]
    result = subprocess.run(command, cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=PATIENCE)
    assert result.returncode == 2
    assert result.stderr == (
        f"tovractl: the images in build/images were built with the secrets of {Secrets().folder}, not with those of "
        f"{tmp_path}/other: set TOVRA_SECRETS as make saw it, or run make with this one\n"
    )
    assert made is None or not (tmp_path / made).exists()
