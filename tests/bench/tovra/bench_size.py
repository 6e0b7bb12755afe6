import pytest

from tovractl.paths import built

# From the start of the first flash chip to the crash area.
BOOT_AREA = 0x220000


@pytest.mark.parametrize("image", ["main", "recovery"])
def test_size(record, image):
    record(f"size_{image}", built(f"images/tovra_{image}.bin").stat().st_size, target=BOOT_AREA, unit="bytes")
