"""The folder of build secrets. On first use it is filled with random development values."""
import fcntl
import os
import secrets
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

    def __init__(self, folder=None, base=None):
        """A relative TOVRA_SECRETS counts from `base`, by default the current folder; the default from the top of
        the tree."""
        named = folder or os.environ.get("TOVRA_SECRETS")
        self.folder = Path(base or os.getcwd()) / named if named else ROOT / "secrets"
        self.folder = Path(os.path.abspath(self.folder))
        self._fill_if_new()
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
                    f"the images in build/images were built with the secrets of {self._built_with()}, not with those "
                    f"of {self.folder}: set TOVRA_SECRETS as make saw it, or run make with this one"
                )

    @staticmethod
    def _built_with() -> str:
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
            raise UsageError(f"{path} is missing")
        return path.read_bytes()

    def _fill_if_new(self):
        self.folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        lock = os.open(self.folder, os.O_RDONLY)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for name, size in SIZES.items():
                if not (self.folder / name).exists():
                    text = secrets.token_urlsafe(size)[:size].encode()
                    self._write(name, text if name.endswith(".txt") else os.urandom(size))
            if not any((self.folder / name).exists() for name in ("root.crt", "root.key")):
                self._make_root()
        finally:
            os.close(lock)

    def _make_root(self):
        # Imported here, because every build reads the folder and the library is slow to load.
        from tovractl.security.certificates import Identity

        root = Identity.self_signed("Tovra Development Root")
        self._write("root.key", root.key_pem)
        self._write("root.crt", root.der)

    def _write(self, name, value):
        path = self.folder / name
        path.touch(mode=0o600)
        path.write_bytes(value)

