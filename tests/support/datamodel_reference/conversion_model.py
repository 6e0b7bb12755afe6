"""The type conversions in exact arithmetic: unbounded integers, fractions, `repr` and `datetime`.

A value is the little-endian bytes of its element, or the contents of its text or buffer.
"""

import datetime
import decimal
import math
import re
import struct
from fractions import Fraction

TYPES = ("NONE BOOL SINT INT DINT LINT USINT UINT UDINT ULINT REAL LREAL TIME DATE TIME_OF_DAY DATE_AND_TIME STRING "
         "BYTE WORD DWORD LWORD ANY").split()
BITS = {"BOOL": 1, "BYTE": 8, "WORD": 16, "DWORD": 32, "LWORD": 64}
SIGNED = {"SINT": 8, "INT": 16, "DINT": 32, "LINT": 64}
UNSIGNED = {"USINT": 8, "UINT": 16, "UDINT": 32, "ULINT": 64}
REALS = {"REAL": 32, "LREAL": 64}
TIMES = {"TIME": 32, "DATE": 32, "TIME_OF_DAY": 32, "DATE_AND_TIME": 32}
WIDTH = BITS | SIGNED | UNSIGNED | REALS | TIMES

DAY = 86400
DAY_MS = DAY * 1000
LAST_DATE = (2**32 - 1) // DAY * DAY
EPOCH = datetime.datetime(1970, 1, 1)
UNITS = {"d": (DAY_MS, 49), "h": (3600000, 23), "m": (60000, 59), "s": (1000, 59), "ms": (1, 999)}
FORMAT = {"REAL": "<f", "LREAL": "<d"}
PRECISION = {"REAL": (24, -149, 128), "LREAL": (53, -1074, 1024)}


def size(kind):
    return (WIDTH[kind] + 7) // 8


def pack(kind, number):
    if kind in REALS:
        return struct.pack(FORMAT[kind], number)
    return (number % 2**WIDTH[kind]).to_bytes(size(kind), "little")


def unpack(kind, raw):
    if kind in REALS:
        return struct.unpack(FORMAT[kind], raw)[0]
    return int.from_bytes(raw, "little", signed=kind in SIGNED)


def limit(kind, number):
    if kind in SIGNED:
        return max(-2**(WIDTH[kind] - 1), min(number, 2**(WIDTH[kind] - 1) - 1))
    return max(0, min(number, 2**WIDTH[kind] - 1))


def largest(kind):
    digits, _, top = PRECISION[kind]
    return 2**top - 2**(top - digits)


def nearest(kind, number):
    """Rounds once, half to even, with no upper limit."""
    digits, lowest, _ = PRECISION[kind]
    number = Fraction(number)
    top = (abs(number) * 2**-lowest).__floor__().bit_length() + lowest
    step = Fraction(2)**max(top - digits, lowest)
    return round(number / step) * step


def number_text(kind, number):
    if not math.isfinite(number):
        return repr(number)
    if kind == "REAL":
        candidates = (f"{number:.{digits}e}" for digits in range(9))
        shortest = next(text for text in candidates if nearest(kind, Fraction(text)) == number)
    else:
        shortest = repr(number)
    value = decimal.Decimal(shortest).normalize()
    if abs(value.adjusted()) > 12:
        return f"{value:e}".replace("+", "")
    plain = f"{value:f}"
    return plain if "." in plain else plain + ".0"


def duration_text(number):
    parts = ""
    for symbol, (length, _) in UNITS.items():
        count, number = divmod(number, length)
        parts += f"{count}{symbol}" if count else ""
    return parts or "0ms"


def to_text(kind, number):
    """None for a value that has no text."""
    if kind in REALS:
        return number_text(kind, number)
    if kind == "TIME":
        return duration_text(number)
    if kind == "TIME_OF_DAY":
        moment = EPOCH + datetime.timedelta(milliseconds=number)
        return moment.time().isoformat("milliseconds") if number < DAY_MS else None
    if kind == "DATE":
        return None if number % DAY else (EPOCH + datetime.timedelta(seconds=number)).date().isoformat()
    if kind == "DATE_AND_TIME":
        return (EPOCH + datetime.timedelta(seconds=number)).isoformat("-")
    return str(number)


def fit_integer(to, number):
    if to in REALS:
        return float(nearest(to, number))
    if to == "DATE":
        return max(0, min(number // DAY * DAY, LAST_DATE))
    if to == "TIME_OF_DAY":
        return max(0, number) % DAY_MS
    return limit(to, number)


def fit_real(to, number):
    if math.isnan(number):
        return number if to in REALS else 0
    if math.isinf(number):
        finite = largest("LREAL") if number > 0 else -largest("LREAL")
        return 0 if to == "TIME_OF_DAY" else fit_real(to, float(finite))
    if to in REALS:
        return math.copysign(min(nearest(to, abs(number)), largest(to)), number)
    rounded = math.floor(abs(Fraction(number)) + Fraction(1, 2))
    return fit_integer(to, -rounded if number < 0 else rounded)


def between_times(kind, to, number):
    scale = {"TIME": 1, "TIME_OF_DAY": 1, "DATE": 1000, "DATE_AND_TIME": 1000}
    exact = Fraction(number * scale[kind], scale[to])
    value = 0 if (kind, to) == ("TIME_OF_DAY", "DATE") else fit_integer(to, math.floor(exact))
    return pack(to, value), int(value != exact)


def between_scalars(kind, raw, to):
    if kind == to:
        return raw, 0
    if to in BITS or (kind in BITS and to not in ("DATE", "TIME_OF_DAY")):
        pattern = int.from_bytes(raw, "little")
        return (pattern % 2**WIDTH[to]).to_bytes(size(to), "little"), int(pattern >= 2**WIDTH[to])
    number = unpack(kind, raw)
    if kind in TIMES and to in TIMES:
        return between_times(kind, to, number)
    if kind in BITS and to == "TIME_OF_DAY":
        value = min(number, DAY_MS - 1)
    else:
        value = fit_real(to, number) if kind in REALS else fit_integer(to, number)
    return pack(to, value), int(value != number)


def read_duration(text):
    total = 0
    while text:
        group = re.match(r"(\d+)(ms|[dhms])", text)
        if not group or int(group[1]) > UNITS[group[2]][1]:
            break
        total += int(group[1]) * UNITS[group[2]][0]
        text = text[group.end():]
    return limit("TIME", total), not text and total < 2**32


def read_moment(to, text):
    date, clock = r"(\d+)-(\d+)-(\d+)", r"(\d+):(\d+):(\d+)"
    found = re.match({"DATE": date, "TIME_OF_DAY": clock + r"\.(\d+)", "DATE_AND_TIME": f"{date}-{clock}"}[to], text)
    fields = [int(field) for field in found.groups()] if found else []
    try:
        if to == "TIME_OF_DAY":
            hour, minute, second, millisecond = fields
            moment = datetime.datetime(1970, 1, 1, hour, minute, second, millisecond * 1000)
            number = (moment - EPOCH) // datetime.timedelta(milliseconds=1)
        else:
            year, month, day, *time = fields
            if not (1970 <= year <= 2106 and 1 <= day <= 31):
                return 0, False
            moment = datetime.datetime(year, month, 1, *time) + datetime.timedelta(days=day - 1)
            number = (moment - EPOCH) // datetime.timedelta(seconds=1)
    except (ValueError, OverflowError):
        return 0, False
    return fit_integer(to, number), found[0] == text and fit_integer(to, number) == number


def read_number(to, text):
    found = re.match(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?" if to in REALS else r"[-+]?\d+", text)
    if not found:
        return 0, False
    if to in REALS:
        magnitude = nearest(to, abs(Fraction(found[0])))
        value = math.copysign(min(magnitude, largest(to)), -1 if text[0] == "-" else 1)
        return value, found[0] == text and magnitude <= largest(to)
    number = int(found[0])
    return int(number != 0) if to == "BOOL" else limit(to, number), found[0] == text and limit(to, number) == number


def from_text(text, to):
    text = text.lstrip()
    if to == "ANY":
        digits = re.match(r"([0-9a-fA-F]{2})*([0-9a-fA-F]$)?", text)[0]
        return bytes(int(pair, 16) for pair in re.findall("..?", digits)), 0 if digits == text else 2
    value, ok = read_duration(text) if to == "TIME" else (read_moment if to in TIMES else read_number)(to, text)
    return pack(to, value), 0 if ok else 2


def from_bytes(raw, to):
    if to == "STRING":
        return raw.hex().upper().encode(), 0
    value = raw[:size(to)].ljust(size(to), b"\0")
    number = int.from_bytes(value, "little")
    valid = {"BOOL": number < 2, "DATE": number % DAY == 0, "TIME_OF_DAY": number < DAY_MS}.get(to, True)
    return pack(to, number != 0) if to == "BOOL" else value, 0 if valid and len(raw) == size(to) else 2


def convert(kind, raw, to):
    """Returns the destination's value and the result code."""
    if to == "NONE":
        return b"", 2 if (unpack(kind, raw) if kind in WIDTH else raw) else 0
    if kind == "NONE":
        return bytes(size(to) if to in WIDTH else 0), 0
    if kind == to or (to == "ANY" and kind != "STRING"):
        return raw, 0
    if kind == "STRING":
        return from_text(raw.decode(), to)
    if kind == "ANY":
        return from_bytes(raw, to)
    if to == "STRING":
        text = to_text(kind, unpack(kind, raw))
        return (b"", 2) if text is None else (text.encode(), 0)
    return between_scalars(kind, raw, to)
