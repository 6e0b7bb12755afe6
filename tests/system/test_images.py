"""What the two images hold."""
import os
import subprocess

import pytest

from support.virtual_board import PATIENCE
from tovractl.paths import ROOT, built
from tovractl.security.release import Release
from tovractl.security.secrets_folder import Secrets, fill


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
    assert len(content) <= 0x220000
    assert root.der in content
    assert secrets.firmware_key not in content
    assert root.key_pem.splitlines()[1] not in content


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
