"""The folder of build secrets. `make` fills it with random development values where they are missing (see `fill`);
everything else only reads it, so that a misspelt name is refused and does not bring a new root into being.

Run as a program, this is the step of `make` that fills the folder and says what it made.
"""
import fcntl
import os
import secrets
import sys
from pathlib import Path

from tovractl.errors import UsageError
from tovractl.paths import BUILD, ROOT

# The build names the folder that it read in the first line of the source that it writes, as "// From FOLDER".
SOURCE = BUILD / "arm/firmware/libzelt/config/secrets.cpp"
SOURCE_MARK = "// From "
IMAGES = [BUILD / "images" / f"tovra_{name}.bin" for name in ("main", "recovery")]

# File name and exact size. These are built into the images.
IMAGE_SECRETS = {
    "authorization_label.txt": 11,
    "default_key.bin": 32,
    "hard_encryption_prefix.txt": 14,
    "hard_mac_prefix.txt": 14,
    "premaster_salt.bin": 32,
    "random_seed.bin": 32,
    "soft_key_label.txt": 15,
    "soft_key_secret.txt": 32,
    "soft_master_fill.bin": 1,
}
# This one reaches a board only inside its key store.
SIZES = IMAGE_SECRETS | {"firmware_key.bin": 32}


class Secrets:
    """Has each secret as an attribute, named as its file without the ending."""

    def __init__(self, folder=None):
        """A relative TOVRA_SECRETS counts from the current folder; the default lies at the top of the tree."""
        self.folder = chosen_folder(folder)
        if not self.folder.is_dir():
            raise UsageError(missing_folder(self.folder))
        refuse_half_root(self.folder)
        self.root_certificate = self._read("root.crt")
        for name, size in SIZES.items():
            value = self._read(name).removesuffix(b"\n") if name.endswith(".txt") else self._read(name)
            if len(value) != size:
                raise UsageError(f"{self.folder / name} must have {size} bytes, not {len(value)}")
            setattr(self, Path(name).stem, value)

    def check_images(self):
        """Boards and releases made with these secrets work only with images that were built with them."""
        for image in filter(Path.is_file, IMAGES):
            content = image.read_bytes()
            if self.root_certificate not in content or self.default_key not in content:
                raise UsageError(
                    f"the images in build/images were built with the secrets of {self.built_with()}, not with those "
                    f"of {self.folder}: set TOVRA_SECRETS as make saw it, or run make with this one"
                )

    @staticmethod
    def built_with() -> str:
        try:
            first = SOURCE.read_text().partition("\n")[0]
        except OSError:
            first = ""
        return first.removeprefix(SOURCE_MARK) if first.startswith(SOURCE_MARK) else "another folder"

    def root(self):
        """The root as an issuer. Building an image does not need its key."""
        from tovractl.security.certificates import Identity

        try:
            return Identity.load(self.root_certificate, self._read("root.key"))
        except (TypeError, ValueError) as error:
            raise UsageError(f"cannot use root.crt and root.key of {self.folder}: {error}") from None

    def _read(self, name):
        path = self.folder / name
        if not path.is_file():
            raise UsageError(f"{path} is missing: make makes the missing secrets of a folder, at random")
        return path.read_bytes()


def chosen_folder(folder=None) -> Path:
    named = folder or os.environ.get("TOVRA_SECRETS")
    return Path(os.path.abspath(named)) if named else ROOT / "secrets"


def missing_folder(folder: Path) -> str:
    if folder == ROOT / "secrets":
        return f"{folder} does not exist: make makes it, with new development secrets"
    return (
        f"the secrets folder {folder} does not exist: set TOVRA_SECRETS to the folder that holds your secrets (a "
        "relative name counts from where make or tovractl was started); only for a new root, whose boards refuse what "
        f"any other root signs, run mkdir {folder} and then make"
    )


def refuse_half_root(folder: Path):
    """A root certificate without its key, or the reverse, is a lost root: making a new root in its place would leave
    every board made with the old one refusing what the new one signs, since the images hold the certificate."""
    kept = [name for name in ("root.crt", "root.key") if (folder / name).exists()]
    if len(kept) == 1:
        lost, what = ("root.key", "key") if kept == ["root.crt"] else ("root.crt", "certificate")
        raise UsageError(
            f"{folder} holds {kept[0]} but not {lost}: the root {what} is lost, and a new root would leave the boards "
            f"made with the old one refusing all that the new one signs; to make a new root on purpose, remove "
            f"{folder / kept[0]} and run make"
        )


def fill(folder=None) -> tuple[Path, list[str]]:
    """Makes what is missing of the folder at random: the default folder itself, but no other, since a misspelt
    TOVRA_SECRETS would then bring a new root into being. Answers the folder and the names of the files made."""
    folder = chosen_folder(folder)
    if folder == ROOT / "secrets":
        folder.mkdir(mode=0o700, exist_ok=True)
    elif not folder.is_dir():
        raise UsageError(missing_folder(folder))
    lock = os.open(folder, os.O_RDONLY)
    made = []
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        refuse_half_root(folder)
        for name, size in SIZES.items():
            if not (folder / name).exists():
                text = secrets.token_urlsafe(size)[:size].encode()
                _write(folder / name, text if name.endswith(".txt") else os.urandom(size))
                made.append(name)
        if not any((folder / name).exists() for name in ("root.crt", "root.key")):
            made += _make_root(folder)
    finally:
        os.close(lock)
    return folder, made


def _make_root(folder: Path) -> list[str]:
    # Imported here, because the library is slow to load.
    from tovractl.security.certificates import Identity

    root = Identity.self_signed("Tovra Development Root")
    _write(folder / "root.key", root.key_pem)
    _write(folder / "root.crt", root.der)
    return ["root.key", "root.crt"]


def _write(path: Path, value: bytes):
    path.touch(mode=0o600)
    path.write_bytes(value)


def main() -> int:
    try:
        folder, made = fill()
    except (OSError, UsageError) as error:
        print(f"secrets: {error}", file=sys.stderr)
        return 2
    if made:
        kind = "development secrets" if folder == ROOT / "secrets" else "secrets"
        print(f"secrets: made new {kind} in {folder}: {', '.join(made)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

