"""What a factory does to give a virtual board a security mode (docs/security.md)."""
from tovractl import flash
from tovractl.board import Board
from tovractl.errors import UsageError
from tovractl.security import device_keys, key_store
from tovractl.security.certificates import new_key, private_key
from tovractl.security.secrets_folder import SOURCE, Secrets

DEVICE_ID_CODE = 0x03727093
TAG_SIZE = 8


def premaster_key(settings: dict, secrets) -> bytes:
    return device_keys.premaster_key(secrets, DEVICE_ID_CODE, settings["tag"]["value"].to_bytes(TAG_SIZE, "big"))


def master_secret(settings: dict, secrets) -> bytes:
    chip_key = private_key(bytes.fromhex(settings["secure_element"]["private_key"]))
    return device_keys.master_secret(premaster_key(settings, secrets), chip_key.public_key())


def provision(settings: dict, mode: str, secrets):
    """Personalises the secure element and burns the fuse, as far as the mode needs."""
    if mode != "software":
        settings["secure_element"] |= {
            "private_key": f"{new_key().private_numbers().private_value:064x}",
            "authorization_key": device_keys.authorization_key(secrets, premaster_key(settings, secrets)).hex(),
        }
    settings.setdefault("fuses", {})["jtag_disabled"] = mode == "enforced"


def key_store_files(settings: dict, secrets) -> dict[str, bytes]:
    """The key store and its backup, by their paths on the board."""
    if "private_key" in settings["secure_element"]:
        name = "hwkeys.kdb"
        keys = key_store.hard_keys(secrets, master_secret(settings, secrets), name)
    else:
        name, keys = "swkeys.kdb", key_store.soft_keys(secrets)
    content = key_store.encode(keys, key_store.standard_items(secrets))
    return {f"/flash0/keystore/{name}": content, f"/flash1/{name}.backup": content}


def secrets_fingerprint() -> str:
    """Of the secrets that the images hold when they are built with those of the secrets folder."""
    from tovractl.security import secrets_source

    return secrets_source.fingerprint(secrets_source.source(Secrets()))


def built_fingerprint() -> str | None:
    """Of the secrets that the images in build/images were built with; None when the build has not said."""
    from tovractl.security import secrets_source

    try:
        return secrets_source.fingerprint(SOURCE.read_text())
    except OSError:
        return None


def check_images_of(board: Board):
    """A board that was personalised with other secrets than the images hold cannot open its key store, nor
    authorise itself to its secure element."""
    made_with = board.settings.get("factory", {}).get("secrets")
    built = built_fingerprint()
    if made_with and built and made_with != built:
        raise UsageError(
            f"the board {board.folder} was made with other secrets than the images in build/images were built with "
            f"(those of {Secrets.built_with()}): make a new board, or run make with the secrets that made this one"
        )


def secure(board: Board, mode: str):
    secrets = Secrets()
    provision(board.settings, mode, secrets)
    for path, content in key_store_files(board.settings, secrets).items():
        flash.put_bytes(board, content, path)
