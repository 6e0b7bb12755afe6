"""The power fails while the main image writes to flash by itself. The updates have their cuts in their own files."""
import shutil

import pytest

from support.power_cuts import cuts, flash_operations
from tovractl.paths import built
from tovractl.security.release import Release, encryption_keys
from tovractl.security.secrets_folder import Secrets

HELLO = "Hello from the installed firmware"

pytestmark = pytest.mark.soak


def test_a_cut_during_a_normal_boot_leaves_the_release_and_the_key_store(new_board, tmp_path):
    board = new_board("--security", "enforced")
    secrets = Secrets()
    # Only the key store has this release's key.
    release = Release(key=encryption_keys(secrets)["store"])
    board.install(release.add_firmware(built("images/hello.bin").read_bytes(), 0x100000).sign(secrets.root()))
    board.put("/flash0/startup.mon", b"4 0 50665")
    before = shutil.copytree(board.folder, tmp_path / "before")

    operations = flash_operations(board.run(until=HELLO))
    tried = cuts(operations, sample=4)
    for cut in tried:
        shutil.copytree(before, board.folder, dirs_exist_ok=True)
        board.run("--cut-power-at", cut, until=HELLO, status=3)
        assert board.run(until=HELLO).number("Decremented boot counter to") in (2, 3), cut
    print(f"normal boot: {len(tried)} cuts of {operations} operations")
