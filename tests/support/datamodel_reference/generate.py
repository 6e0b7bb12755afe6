"""Writes the reference cases as a C++ source file: generate.py OUTPUT."""

import json
import math
import random
import sys

import conversion_model as model

EDGES = [0, 1000, 1500, model.DAY, model.DAY_MS, 90000000, 4294967, model.LAST_DATE, 2**63 + 2**39,
         *(2**bits for bits in (7, 8, 15, 16, 24, 31, 32, 53, 63, 64))]
INTEGERS = sorted({sign * edge + step for edge in EDGES for step in (-1, 0, 1) for sign in (1, -1)})
REALS = [0.0, 0.1, 0.49999999999999994, 0.5, 2.5, 127.5, 86399.5, 4294967295.5, 1e-13, 1e-12, 1e12, 1e13, 1e20,
         1e-45, 7.038531e-26, 3.4028234663852886e38, 3.4028235e38, 1e300, 5e-324, sys.float_info.max, math.inf, *EDGES]
TEXTS = ["", " ", "abc", " \t42", "42 ", "+7", "-0", "+-1", "--1", "007", "0x10", "9" * 30, "-" + "9" * 30,
         "1.5", ".5", "5.", ".", "1e3", "1e", "1e39", "-1e999", "1e-999", "5e-324", "inf", "nan",
         "1d2h", "5ms1m1m", "24h", "1h60m", "49d17h2m47s295ms", "49d23h", "49d49d", "1d 2h", "3x", "1000ms",
         "1970-1-1", "2021-02-31", "1969-12-31", "2020-13-01", "2020-01-32", "2106-02-07", "2106-02-08", "2107-01-01",
         "2000-02-29 ", "2106-02-07-06:28:15", "2106-02-07-06:28:16", "2020-01-01-24:00:00",
         "23:59:59.999", "1:2:3.4", "24:00:00.000", "00:60:00.000", "12:00:00", "00:00:00.1000", "0a1B", "0a1", "0aG1"]


def boundary_values(kind):
    if kind == "NONE":
        return [b""]
    if kind == "STRING":
        return [text.encode() for text in TEXTS + [str(number) for number in INTEGERS]]
    if kind == "ANY":
        return [b"", b"\0", b"\1", b"\2", b"\x34\x12", bytes(range(0xF7, 0x100)), b"\xff" * 8,
                *(model.pack("UDINT", number) for number in (model.DAY, model.DAY_MS - 1, model.DAY_MS))]
    if kind in model.REALS:
        reals = [float(x) for x in REALS if x <= model.largest(kind) or x == math.inf]
        return [model.pack(kind, x) for x in reals + [-x for x in reals] + [math.nan]]
    return [model.pack(kind, number) for number in INTEGERS if model.limit(kind, number) == number]


def conversions(rng):
    for kind in model.TYPES:
        for raw in boundary_values(kind):
            yield from ((kind, raw, to) for to in model.TYPES)
    for kind in [*model.REALS, *model.TIMES]:
        for _ in range(300):
            raw = rng.randbytes(model.size(kind))
            if kind in ("DATE", "TIME_OF_DAY"):
                raw, _ = model.convert("UDINT", raw, kind)
            yield kind, raw, "STRING"
            yield "STRING", model.convert(kind, raw, "STRING")[0], kind


def random_text(rng):
    alphabet = 'ab "\\/\b\f\n\r\t\0\x7f\x80\u07ff\u0800\uffff\U00010000\U0010ffff[]{}:,'
    return "".join(rng.choices(alphabet, k=rng.randrange(8)))


def random_json(rng, depth):
    kinds = [lambda: rng.choice([None, True, False, -2**63, 2**63 - 1, 5e-324, -0.0]),
             lambda: rng.randrange(-10**rng.randrange(19), 10**rng.randrange(19)),
             lambda: rng.uniform(-10, 10) * 10.0**rng.randrange(-300, 300),
             lambda: random_text(rng),
             lambda: [random_json(rng, depth - 1) for _ in range(rng.randrange(5))],
             lambda: {random_text(rng): random_json(rng, depth - 1) for _ in range(rng.randrange(5))}]
    return rng.choice(kinds + kinds[4:] if depth else kinds[:4])()


def describe(value):
    """The same form as describe() in describe.h."""
    if isinstance(value, list) and value:
        return "[" + ",".join(describe(element) for element in value) + "]"
    if isinstance(value, (list, dict)):
        return "{" + ",".join(f"{key}:{describe(value[key])}" for key in value) + "}"
    if isinstance(value, float):
        return model.number_text("LREAL", value)
    return f"'{value}'" if isinstance(value, str) else json.dumps(value)


def literal(raw):
    return '{"' + "".join(f"\\{byte:03o}" for byte in raw) + f'", {len(raw)}}}'


def main(output):
    rng = random.Random(1)
    code = model.TYPES.index
    lines = ['#include "tests/support/datamodel_reference/cases.h"', "namespace reference {",
             "constexpr ConversionCase kConversions[] = {"]
    for kind, raw, to in conversions(rng):
        expected, result = model.convert(kind, raw, to)
        lines.append(f"{{{code(kind)}, {literal(raw)}, {code(to)}, {literal(expected)}, {result}}},")
    lines += ["};", "constexpr JsonCase kDocuments[] = {"]
    for _ in range(300):
        text = json.dumps(random_json(rng, 4), ensure_ascii=rng.random() < 0.5, indent=rng.choice([None, 1]))
        lines.append(f"{{{literal(text.encode())}, {literal(describe(json.loads(text)).encode())}}},")
    lines += ["};", "const std::span<const ConversionCase> kConversionCases = kConversions;",
              "const std::span<const JsonCase> kJsonCases = kDocuments;", "}"]
    with open(output, "w") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
