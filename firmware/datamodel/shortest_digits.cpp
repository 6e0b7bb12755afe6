#include "datamodel/shortest_digits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dataModel {
namespace {

// An unsigned integer of up to 1280 bits: enough for the largest double times four, and for the smallest one's
// scale, ten to the 324th, times its mantissa.
class Natural {
public:
    explicit Natural(std::uint64_t value = 0) {
        mWords[0] = static_cast<std::uint32_t>(value);
        mWords[1] = static_cast<std::uint32_t>(value >> 32);
        mSize = 2;
        trim();
    }

    Natural& multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < mSize; ++i) {
            carry += static_cast<std::uint64_t>(mWords[i]) * factor;
            mWords[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0) {
            mWords[mSize++] = static_cast<std::uint32_t>(carry);
        }
        return *this;
    }

    Natural& shiftLeft(int bits) {
        for (; bits >= 31; bits -= 31) {
            multiply(1U << 31);
        }
        return multiply(1U << bits);
    }

    Natural& multiplyByPowerOfTen(int exponent) {
        constexpr std::uint32_t kBillion = 1'000'000'000;
        for (; exponent >= 9; exponent -= 9) {
            multiply(kBillion);
        }
        for (; exponent > 0; --exponent) {
            multiply(10);
        }
        return *this;
    }

    Natural& add(const Natural& other) {
        std::uint64_t carry = 0;
        const std::size_t size = std::max(mSize, other.mSize);
        for (std::size_t i = 0; i < size; ++i) {
            carry += static_cast<std::uint64_t>(word(i)) + other.word(i);
            mWords[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        mSize = size;
        if (carry != 0) {
            mWords[mSize++] = static_cast<std::uint32_t>(carry);
        }
        return *this;
    }

    // `other` must not be larger.
    Natural& subtract(const Natural& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < mSize; ++i) {
            borrow += static_cast<std::int64_t>(mWords[i]) - other.word(i);
            mWords[i] = static_cast<std::uint32_t>(borrow);
            borrow = borrow < 0 ? -1 : 0;
        }
        trim();
        return *this;
    }

    friend int compare(const Natural& a, const Natural& b) {
        if (a.mSize != b.mSize) {
            return a.mSize < b.mSize ? -1 : 1;
        }
        for (std::size_t i = a.mSize; i-- > 0;) {
            if (a.mWords[i] != b.mWords[i]) {
                return a.mWords[i] < b.mWords[i] ? -1 : 1;
            }
        }
        return 0;
    }

    friend Natural operator+(Natural a, const Natural& b) { return a.add(b); }

private:
    static constexpr std::size_t kWords = 40;

    [[nodiscard]] std::uint32_t word(std::size_t i) const { return i < mSize ? mWords[i] : 0; }

    void trim() {
        while (mSize > 0 && mWords[mSize - 1] == 0) {
            --mSize;
        }
    }

    std::array<std::uint32_t, kWords> mWords{};
    std::size_t mSize = 0;
};

// The value is mantissa times two to the exponent. Below `lowest` every exponent has the same spacing.
struct Binary {
    std::uint64_t mantissa;
    int exponent;
    int precision;  // bits of the mantissa, the hidden one counted
    int lowest;     // the exponent of the subnormal numbers
};

template <typename Real>
Binary binaryOf(Real magnitude) {
    using Limits = std::numeric_limits<Real>;
    using Bits = std::conditional_t<sizeof(Real) == sizeof(std::uint64_t), std::uint64_t, std::uint32_t>;
    constexpr int kFractionBits = Limits::digits - 1;
    constexpr int kBias = Limits::max_exponent - 1;
    const auto bits = std::bit_cast<Bits>(magnitude);
    const auto fraction = static_cast<std::uint64_t>(bits & ((Bits{1} << kFractionBits) - 1));
    const auto biased = static_cast<int>(bits >> kFractionBits);
    const int lowest = 1 - kBias - kFractionBits;
    if (biased == 0) {
        return {fraction, lowest, Limits::digits, lowest};
    }
    return {fraction | (std::uint64_t{1} << kFractionBits), biased - kBias - kFractionBits, Limits::digits, lowest};
}

// Free-format digit generation in exact arithmetic: the value is r / s, and the numbers that read back as it lie
// within (r - low) / s to (r + high) / s; the ends are among them when the mantissa is even, since a reader rounds a
// tie to the even mantissa.
Decimal shortest(const Binary& number) {
    const bool even = number.mantissa % 2 == 0;
    // At a power of two the next number down is half as far as the next one up.
    const bool unequalGaps =
        number.mantissa == std::uint64_t{1} << (number.precision - 1) && number.exponent > number.lowest;
    Natural r(number.mantissa);
    Natural s(1);
    Natural high(1);
    Natural low(1);
    const int unequal = unequalGaps ? 1 : 0;
    r.shiftLeft(1 + unequal);
    high.shiftLeft(unequal);
    if (number.exponent >= 0) {
        r.shiftLeft(number.exponent);
        high.shiftLeft(number.exponent);
        low.shiftLeft(number.exponent);
        s.shiftLeft(1 + unequal);
    } else {
        s.shiftLeft(1 + unequal - number.exponent);
    }

    // The first digit's place: the least k with (r + high) / s below ten to the k, or at it when that end is excluded.
    const auto beyond = [&](const Natural& scale) {
        const int order = compare(r + high, scale);
        return even ? order >= 0 : order > 0;
    };
    // A guess from the value's power of two, which the two loops below put right in either direction.
    constexpr double kLog10Of2 = 0.30102999566398120;
    const int bits = static_cast<int>(std::bit_width(number.mantissa)) - 1 + number.exponent;
    int k = static_cast<int>(std::ceil(bits * kLog10Of2));
    if (k >= 0) {
        s.multiplyByPowerOfTen(k);
    } else {
        r.multiplyByPowerOfTen(-k);
        high.multiplyByPowerOfTen(-k);
        low.multiplyByPowerOfTen(-k);
    }
    while (beyond(s)) {
        s.multiply(10);
        ++k;
    }
    while (true) {
        Natural tenfoldR = r;
        Natural tenfoldHigh = high;
        tenfoldR.multiply(10);
        tenfoldHigh.multiply(10);
        const int order = compare(tenfoldR + tenfoldHigh, s);
        if (even ? order >= 0 : order > 0) {
            break;
        }
        r = tenfoldR;
        high = tenfoldHigh;
        low.multiply(10);
        --k;
    }

    Decimal decimal{{}, k - 1};
    while (true) {
        r.multiply(10);
        high.multiply(10);
        low.multiply(10);
        int digit = 0;
        while (compare(r, s) >= 0) {
            r.subtract(s);
            ++digit;
        }
        const int belowLow = compare(r, low);
        const int aboveHigh = compare(r + high, s);
        const bool roundDown = even ? belowLow <= 0 : belowLow < 0;
        const bool roundUp = even ? aboveHigh >= 0 : aboveHigh > 0;
        if (!roundDown && !roundUp) {
            decimal.digits.push_back(static_cast<char>('0' + digit));
            continue;
        }
        // Both ends may do; then the nearer one, and of two as near the even one, as a reader breaks ties.
        Natural twice = r;
        twice.multiply(2);
        const int half = compare(twice, s);
        const bool up = roundUp && (!roundDown || half > 0 || (half == 0 && digit % 2 == 1));
        decimal.digits.push_back(static_cast<char>('0' + digit + (up ? 1 : 0)));
        return decimal;
    }
}

template <typename Real>
Decimal shortestOf(Real magnitude) {
    if (magnitude == 0) {
        return {"0", 0};
    }
    return shortest(binaryOf(magnitude));
}

}  // namespace

Decimal shortestDigits(double magnitude) {
    return shortestOf(magnitude);
}

Decimal shortestDigits(float magnitude) {
    return shortestOf(magnitude);
}

}  // namespace dataModel
