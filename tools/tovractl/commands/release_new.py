"""Make a signed release, laid out as it lies under /flash0.

It is signed with a fresh key, which the root of the secrets folder authorises for system firmware.
"""
from pathlib import Path

from tovractl.board import check_new_folder
from tovractl.errors import UsageError
from tovractl.security.secrets_folder import Secrets

DEFAULT_ADDRESS = 0x100000
# The boot loader starts nothing at or above this address.
END_OF_ENTRIES = 0x800000
# Its keys, and the boot loader itself.
RESERVED = [range(0x28000, 0x30000), range(0x3D00000, 0x8000000)]


def address(text):
    return int(text, 0)


def add_arguments(parser):
    parser.add_argument("folder", metavar="OUT", type=Path)
    parser.add_argument("--firmware", metavar="FILE", type=Path, required=True, help="a flat binary")
    parser.add_argument("--bitstream", metavar="FILE", type=Path, help="for the programmable logic")
    parser.add_argument(
        "--address",
        type=address,
        default=DEFAULT_ADDRESS,
        help=f"where the firmware is loaded and started, in Thumb state if odd (default {DEFAULT_ADDRESS:#x})",
    )
    parser.add_argument("--compress", action="store_true")
    parser.add_argument("--encrypt", action="store_true")
    parser.add_argument(
        "--key",
        choices=["default", "store"],
        default="default",
        help="encrypt with the key built into the boot loader (default), or with the one in the boards' key stores",
    )


def check_placement(start: int, size: int):
    if size < 2:
        raise UsageError("the firmware is empty")
    if not 1 < start < END_OF_ENTRIES:
        raise UsageError(f"the address must lie above 1 and below {END_OF_ENTRIES:#x}")
    for reserved in RESERVED:
        if start < reserved.stop and (start & ~1) + size > reserved.start:
            raise UsageError(f"the firmware would overlap the boot loader's memory at {reserved.start:#x}")


def run(arguments):
    # Imported here, because it loads libraries that would slow every other command down.
    from tovractl.security import manifest
    from tovractl.security.release import STEM, Release, encryption_keys

    check_new_folder(arguments.folder)
    firmware = arguments.firmware.read_bytes()
    check_placement(arguments.address, len(firmware))
    secrets = Secrets()
    secrets.check_images()
    key = encryption_keys(secrets)[arguments.key] if arguments.encrypt else None
    release = Release(compress=arguments.compress, key=key).add_firmware(firmware, arguments.address)
    if arguments.bitstream:
        release.add_bitstream(arguments.bitstream.read_bytes())
    release.sign(secrets.root())
    # What is written is read as a board reads it, names and all.
    try:
        manifest.read(release.files[f"{STEM}.mf"])
    except manifest.Invalid as invalid:
        raise UsageError(str(invalid)) from None
    release.write(arguments.folder)
