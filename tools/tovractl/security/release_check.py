"""What the tools check of a release before a board gets it: `verification`, with the secrets that the images were
built with, and with what the board holds where the tool can read it; where it cannot, with what it assumes, and says.
"""
import sys
from pathlib import Path

from tovractl.errors import UsageError
from tovractl.security import manifest, verification
from tovractl.security.key_store import FIRMWARE_KEY_NAME
from tovractl.security.release import STEM, encryption_keys
from tovractl.security.secrets_folder import Secrets

# A board made with a security mode keeps its key store here, and only the key store holds the firmware key.
KEY_STORE_FOLDER = "keystore"
STORE_KEY = f"{FIRMWARE_KEY_NAME}:0"


def under_store_key(release: Path) -> bool:
    """By the manifest as the board reads it: one that it would refuse names no key."""
    try:
        return manifest.read((release / f"{STEM}.mf").read_bytes()).enckey == STORE_KEY
    except (OSError, manifest.Invalid):
        return False


def check_for_any_board(release: Path, refused: str, network=False):
    """As a board in the enforced mode with a key store of these secrets would check it, since the tool cannot read
    the board; with `network`, as a network boot would. Raises UsageError, with `refused` and the reason, for a
    release that it would not start."""
    secrets = Secrets()
    secrets.check_images()
    keys = dict(encryption_keys(secrets).values())
    try:
        verification.check(release, secrets.root_certificate, keys=keys, network=network)
    except verification.Refused as refusal:
        raise UsageError(f"{release} {refused}: {refusal}") from None
    if under_store_key(release):
        say(f"{release} is encrypted with the key of a key store: assumed that the board has one, as a board made "
            "with --security has")


def refusal_on_board(flash0: Path, enforced: bool, secrets: Secrets) -> str | None:
    """Why a board would not start what its /flash0 holds, copied to `flash0`; None when it would."""
    has_key_store = any((flash0 / KEY_STORE_FOLDER).glob("*.kdb"))
    if under_store_key(flash0) and not has_key_store:
        return "it is encrypted with the key of a key store, and the board has none"
    try:
        verification.check(flash0, secrets.root_certificate, enforced, dict(encryption_keys(secrets).values()))
    except verification.Refused as refusal:
        return str(refusal)
    return None


def say(line: str):
    print(f"tovractl: {line}", file=sys.stderr, flush=True)
