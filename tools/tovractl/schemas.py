"""The FlatBuffers tables, generated from the same schema files as the firmware's."""
import functools
import subprocess
import tempfile
import types
from pathlib import Path

import flatbuffers

from tovractl.paths import ROOT


@functools.cache
def load(schema):
    """The module of a schema, named by its path under firmware/. Table `x` has the plain class `xT`."""
    module = types.ModuleType(Path(schema).stem)
    with tempfile.TemporaryDirectory() as folder:
        options = ["--python", "--gen-object-api", "--gen-onefile", "--no-warnings", "-o", f"{folder}/"]
        subprocess.run(["flatc", *options, ROOT / "firmware" / schema], check=True)
        (generated,) = Path(folder).glob("*_generated.py")
        exec(compile(generated.read_text(), schema, "exec"), module.__dict__)
    return module


def table(plain_class, **fields):
    made = plain_class()
    for name, value in fields.items():
        if not hasattr(made, name):
            raise AttributeError(f"{plain_class.__name__} has no field {name}")
        setattr(made, name, value)
    return made


def pack(root):
    """The finished buffer whose root is that table."""
    builder = flatbuffers.Builder()
    builder.Finish(root.Pack(builder))
    return bytes(builder.Output())
