"""Prints, for a seeded sample of doubles and singles and their hard cases, the shortest digits that read back as
each and the exponent of the first: shortest_reference.py SEED COUNT, one "d|f BITS DIGITS EXPONENT" a line.

Doubles take Python's repr. Singles, which Python has no type for, take a search in exact arithmetic: of the decimals
of n digits next to the value, for n from 1 up, those that a correctly rounding reader makes the value, and of those
the nearest, and of two as near the even one."""

import decimal
import math
import random
import struct
import sys
from fractions import Fraction


def single(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def digits_of(text):
    sign, digits, exponent = decimal.Decimal(text).normalize().as_tuple()
    return "".join(map(str, digits)), exponent + len(digits) - 1


def single_digits(bits):
    x = Fraction(single(bits))
    below = Fraction(single(bits - 1)) if bits > 0 else Fraction(0)
    above = Fraction(single(bits + 1)) if bits < 0x7F7FFFFF else Fraction(2) ** 128
    low, high = (x + below) / 2, (x + above) / 2
    even = bits % 2 == 0

    def reads_back(candidate):
        return (low <= candidate <= high) if even else (low < candidate < high)

    exponent = math.floor(math.log10(x))
    exponent += 1 if Fraction(10) ** (exponent + 1) <= x else (-1 if Fraction(10) ** exponent > x else 0)
    for count in range(1, 10):
        scale = Fraction(10) ** (exponent - count + 1)
        floor = math.floor(x / scale)
        fitting = [m for m in (floor, floor + 1) if reads_back(m * scale)]
        if fitting:
            # Of two as near, the even one, as the reading of doubles breaks the tie.
            best = scale * min(fitting, key=lambda m: (abs(m * scale - x), m % 2))
            return digits_of(str(best.numerator) if best.denominator == 1 else
                             str(decimal.Decimal(best.numerator) / decimal.Decimal(best.denominator)))
    raise AssertionError(f"no digits for {bits:#x}")


def doubles(rng, count):
    hard = [2.0 ** k for k in range(-1074, 1024)]
    hard += [sys.float_info.max, sys.float_info.min, 5e-324, 2.2250738585072009e-308, 1e23, 9007199254740993.0,
             0.1, 0.3, 2.0 ** 53 - 1, 2.0 ** 54 + 2, 4.35e-322, 1.7976931348623157e308]
    hard += [float(f"1e{k}") for k in range(-323, 309)]
    hard += [math.nextafter(x, direction) for x in list(hard) for direction in (0.0, math.inf)]
    randoms = [struct.unpack("<d", struct.pack("<Q", rng.getrandbits(63)))[0] for _ in range(count)]
    randoms += [rng.uniform(1, 10) * 10.0 ** rng.randrange(-300, 300) for _ in range(count // 4)]
    randoms += [float(rng.randrange(10 ** 17)) for _ in range(count // 8)]
    for x in hard + randoms:
        if math.isfinite(x) and x > 0:
            yield struct.unpack("<Q", struct.pack("<d", x))[0], digits_of(repr(x))


def singles(rng, count):
    hard = [0x00000001 << k for k in range(23)] + [k << 23 for k in range(1, 255)]
    hard += [struct.unpack("<I", struct.pack("<f", x))[0] for x in (7.038531e-26, 1e-45, 3.4028235e38, 8.589973e9,
                                                                     1.1754943e-38, 0.1, 16777216.0, 1e10)]
    hard += [bits + step for bits in list(hard) for step in (-1, 1)]
    randoms = [rng.getrandbits(31) for _ in range(count)]
    for bits in hard + randoms:
        if 0 < bits < 0x7F800000:
            yield bits, single_digits(bits)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for kind, sample in (("d", doubles(rng, count)), ("f", singles(rng, count // 4))):
        for bits, (digits, exponent) in sample:
            print(kind, f"{bits:x}", digits, exponent)


main()
