"""Make a virtual board as it leaves the factory."""
import os
from pathlib import Path

from tovractl import eeprom, flash, sd_card
from tovractl.board import Board, check_new_folder, held
from tovractl.security.secrets_folder import Secrets, chosen_folder, refuse_half_root


def add_arguments(parser):
    parser.add_argument("folder", metavar="DIR", type=Path)
    parser.add_argument(
        "--security",
        choices=["software", "hardware", "enforced"],
        help="write a key store; from hardware on, personalise the secure element; for enforced, burn the JTAG fuse",
    )
    parser.add_argument(
        "--flash",
        metavar="CHIP[,CHIP]",
        type=flash.chip_pair,
        default=flash.DEFAULT_CHIP,
        help=f"both flash chips, or each: {', '.join(flash.CHIP_SIZES)} or {flash.NO_CHIP} (default: %(default)s)",
    )
    parser.add_argument("--sd", metavar="IMAGE", type=Path, help="insert this file as the SD card; it is used in place")
    parser.add_argument("--production", action="store_true", help="hold MIO 46 low, so that it boots from the network")


def run(arguments):
    with held(arguments.folder):
        make(arguments)


def make(arguments):
    card = sd_card.settings_for(arguments.sd) if arguments.sd else None
    check_new_folder(arguments.folder)
    if arguments.security:
        # A key store under other secrets than the images' cannot be opened.
        Secrets().check_images()
    else:
        # Such a board needs no secrets, but a folder whose root is half there is refused all the same, so that
        # nobody goes on to make a new root by mistake.
        refuse_half_root(chosen_folder())
    board = Board.create(arguments.folder)
    if card:
        board.settings["sd"] = card
    board.settings["pins"] = {"production": arguments.production}
    flash.fit_blank_chips(board, arguments.flash)
    (board.folder / eeprom.FILE).write_bytes(eeprom.image(eeprom.Identity.random()))
    board.settings["tag"] = {"value": int.from_bytes(os.urandom(8), "big")}
    board.settings["secure_element"] = {"serial": os.urandom(6).hex()}
    if arguments.security:
        # Imported here, because it loads libraries that would slow every other command down.
        from tovractl.security import factory

        factory.secure(board, arguments.security)
        # The key store and the secure element work only with images that hold these secrets; board run checks.
        board.settings["factory"] = {"secrets": factory.secrets_fingerprint()}
    board.save()
