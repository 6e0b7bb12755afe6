"""Writes the C++ file that defines libzelt/config/secrets.h. The build runs it."""
import hashlib
import os
import sys
from pathlib import Path

from tovractl.errors import UsageError
from tovractl.security.secrets_folder import IMAGE_SECRETS, SOURCE_MARK, Secrets

WIPED_AFTER_USE = {"premaster_salt"}


def definition(name, value):
    qualifier, span = ("", "byte_span") if name in WIPED_AFTER_USE else ("const ", "byte_view")
    return (
        f"static {qualifier}std::uint8_t {name}_bytes[] = {{{', '.join(map(str, value))}}};\n"
        f"constinit const {span} {name} = {name}_bytes;\n"
    )


def source(secrets):
    names = ["root_certificate", *(Path(name).stem for name in IMAGE_SECRETS)]
    definitions = "".join(definition(name, getattr(secrets, name)) for name in names)
    return f'{SOURCE_MARK}{secrets.folder}\n#include "libzelt/config/secrets.h"\n\nnamespace zelt::secrets {{\n{definitions}}}\n'


def fingerprint(text: str) -> str:
    """Of the secrets that a source written by `source` builds into the images, without the folder's name."""
    return hashlib.sha256(text.partition("\n")[2].encode()).hexdigest()


def main(output):
    try:
        # The build runs in a folder of its own, which cannot tell where a relative name was meant to count from:
        # make hands the name on made absolute, from where it was started.
        named = os.environ.get("TOVRA_SECRETS")
        if named and not os.path.isabs(named):
            raise UsageError(f"TOVRA_SECRETS={named} is relative: run make, or give the folder's absolute name")
        text = source(Secrets())
    except (OSError, UsageError) as error:
        sys.exit(f"secrets: {error}")
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main(Path(sys.argv[1]))
