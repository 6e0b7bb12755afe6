"""What the two images hold."""
import subprocess

import pytest

from tovractl.paths import built
from tovractl.security.secrets_folder import Secrets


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
