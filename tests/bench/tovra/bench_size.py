import pytest

from tovractl.paths import built

# From the start of the first flash chip to the crash area.
BOOT_AREA = 0x220000
# What each image leaves of it, for the growth of the code.
MARGIN = 256 << 10


@pytest.mark.parametrize("image", ["main", "recovery"])
def test_size(record, image):
    size = built(f"images/tovra_{image}.bin").stat().st_size
    record(f"size_{image}", size, target=BOOT_AREA - MARGIN, unit="bytes", remark=f"{BOOT_AREA - size} bytes free")
