"""The manifest of a release, read by the rules of docs/release-format.md: the same document that a board reads, or a
refusal with the reason. Where the format leaves a reader free (a member twice, bytes after the document), it is
refused, so that no reader can take signed bytes to mean something else.
"""
import json
import re
from dataclasses import dataclass

TYPES = ("elf", "bin", "bit", "data", "boot", "pol", "key")
COMPRESSIONS = ("none", "lzma")
ENCRYPTIONS = ("none", "aes-cbc")
# "/flash0/" and the name make the longest path that a listing returns, 1023 characters.
LONGEST_NAME = 1023 - len("/flash0/")
DEEPEST_FOLDERS = 16
INT32 = range(-(1 << 31), 1 << 31)
# A step of a name: what the flash volume takes in a name, not beginning with '-' or ' ', and at most 255 characters,
# which a host's folder and the flash volume's smallest name record both hold.
# A manifest nests three deep; every reader refuses one that nests deeper than this, before parsing it.
DEEPEST_NESTING = 32
STEP = re.compile(r"[A-Za-z0-9._#$][A-Za-z0-9._#$ -]{0,254}")


class Invalid(Exception):
    """Why the document is no manifest."""


@dataclass
class Component:
    name: str
    type: str
    phash: str
    ehash: str = ""
    address: int = 0
    size: int = 0
    csize: int = 0
    compression: str = "lzma"
    encryption: str = "none"


@dataclass
class Manifest:
    version: str
    enckey: str
    components: list


def name_problem(name: str) -> str | None:
    """Why a component name is refused, or None. One spelling for each file: steps joined by single '/'."""
    steps = name.split("/")
    if any(step in (".", "..") or not STEP.fullmatch(step) for step in steps):
        return f"invalid component name {name!r}"
    if len(name) > LONGEST_NAME:
        return f"component name of {len(name)} characters, more than {LONGEST_NAME}"
    if len(steps) - 1 > DEEPEST_FOLDERS:
        return f"component name {len(steps) - 1} folders deep, more than {DEEPEST_FOLDERS}"
    return None


def _unique(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise Invalid(f"the manifest has the member {key!r} twice")
        seen.add(key)
    return dict(pairs)


def _refuse_constant(text):
    raise Invalid(f"{text} is no JSON number")


def _check_strings(value):
    """A string escaped as a lone surrogate, high or low, is not UTF-8, and a board refuses it."""
    pending = [value]
    while pending:
        value = pending.pop()
        if isinstance(value, dict):
            pending += [*value.keys(), *value.values()]
        elif isinstance(value, list):
            pending += value
        elif isinstance(value, str):
            try:
                value.encode()
            except UnicodeEncodeError:
                raise Invalid("the manifest has a string with a lone surrogate, which is not UTF-8") from None


def _text(component: dict, key: str, default=None) -> str:
    if key not in component and default is not None:
        return default
    value = component.get(key)
    if not isinstance(value, str):
        raise Invalid(f"component needs {key!r} as a string")
    return value


def _integer(component: dict, key: str) -> int:
    value = component.get(key, 0)
    if isinstance(value, bool) or not isinstance(value, int) or value not in INT32:
        raise Invalid(f"component needs {key!r} as a 32-bit integer")
    return value


def _choice(component: dict, key: str, choices, default=None) -> str:
    value = _text(component, key, default)
    if value not in choices:
        raise Invalid(f"{key} {value!r} is none of {', '.join(choices)}")
    return value


def _component(component) -> Component:
    if not isinstance(component, dict):
        raise Invalid("a component is not an object")
    read = Component(
        type=_choice(component, "type", TYPES),
        compression=_choice(component, "compression", COMPRESSIONS, "lzma"),
        encryption=_choice(component, "encryption", ENCRYPTIONS, "none"),
        address=_integer(component, "address"),
        size=_integer(component, "size"),
        name=_text(component, "name"),
        phash=_text(component, "phash"),
        ehash=_text(component, "ehash", ""),
        csize=_integer(component, "csize"),
    )
    if problem := name_problem(read.name):
        raise Invalid(problem)
    return read


def nesting_of(text: str) -> int:
    """How deep the arrays and objects nest, counted over the text; brackets within strings do not count."""
    depth = deepest = 0
    in_string = escaped = False
    for character in text:
        if in_string:
            if escaped:
                escaped = False
            elif character == "\\":
                escaped = True
            elif character == '"':
                in_string = False
        elif character == '"':
            in_string = True
        elif character in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif character in "]}" and depth > 0:
            depth -= 1
    return deepest


def read(document: bytes) -> Manifest:
    """Raises `Invalid`."""
    if b"\0" in document:
        raise Invalid(f"the manifest holds a NUL at byte {document.index(0)}")
    try:
        text = document.decode("utf-8")
    except UnicodeDecodeError as error:
        raise Invalid(f"the manifest is not UTF-8 at byte {error.start}") from None
    if text.startswith("\ufeff"):
        raise Invalid("the manifest begins with a byte-order mark")
    if (nesting := nesting_of(text)) > DEEPEST_NESTING:
        raise Invalid(f"the manifest nests {nesting} levels deep, more than {DEEPEST_NESTING}")
    try:
        root = json.loads(text, object_pairs_hook=_unique, parse_constant=_refuse_constant)
    except json.JSONDecodeError as error:
        raise Invalid(f"the manifest is no JSON document: {error.msg} at byte {error.pos}") from None
    if not isinstance(root, dict):
        raise Invalid("the manifest is not a JSON object")
    _check_strings(root)
    listed = root.get("components")
    components = [_component(component) for component in listed] if isinstance(listed, list) else []
    seen = set()
    for component in components:
        if component.name in seen:
            raise Invalid(f"the manifest names the component {component.name!r} twice")
        seen.add(component.name)
    version, enckey = root.get("version"), root.get("enckey")
    return Manifest(
        version=version if isinstance(version, str) else "",
        enckey=enckey if isinstance(enckey, str) else "",
        components=components,
    )
