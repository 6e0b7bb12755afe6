#include "datamodel/typeconversion/scalar_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "datamodel/typeconversion/type_traits.h"

namespace typeConversion {
namespace {

constexpr double kTwoToThe64 = 0x1p64;

ConvertedBits stored(std::uint64_t bits, bool exact) {
    return {bits, exact ? Result::Exact : Result::Adjusted};
}

ConvertedBits alsoAdjustedUnless(bool exact, ConvertedBits converted) {
    return stored(converted.value, exact && converted.result == Result::Exact);
}

ConvertedBits cutTo(Type to, std::uint64_t bits) {
    const std::uint64_t kept = bits & traitsOf(to).mask();
    return stored(kept, kept == bits);
}

std::uint64_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

template <typename Real>
ConvertedBits nearestReal(Integer value) {
    const auto nearest = static_cast<Real>(value.magnitude);
    const bool exact = nearest < kTwoToThe64 && static_cast<std::uint64_t>(nearest) == value.magnitude;
    return stored(bitsOf(value.negative ? -nearest : nearest), exact);
}

ConvertedBits numberToDate(Integer value) {
    const ConvertedBits seconds = limitTo(Type::DATE, value);
    const std::uint64_t partOfDay = seconds.value % kSecondsPerDay;
    return alsoAdjustedUnless(partOfDay == 0, {seconds.value - partOfDay, seconds.result});
}

ConvertedBits numberToTimeOfDay(Integer value) {
    if (value.negative) {
        return stored(0, value.magnitude == 0);
    }
    return stored(value.magnitude % kMillisecondsPerDay, value.magnitude < kMillisecondsPerDay);
}

ConvertedBits fromNumber(Integer value, Type to) {
    switch (to) {
        case Type::REAL: return nearestReal<float>(value);
        case Type::LREAL: return nearestReal<double>(value);
        case Type::DATE: return numberToDate(value);
        case Type::TIME_OF_DAY: return numberToTimeOfDay(value);
        default: return limitTo(to, value);
    }
}

ConvertedBits fromBitString(std::uint64_t bits, Type to) {
    switch (to) {
        case Type::DATE: return numberToDate({false, bits});
        case Type::TIME_OF_DAY:
            return stored(std::min<std::uint64_t>(bits, kMillisecondsPerDay - 1), bits < kMillisecondsPerDay);
        default: return cutTo(to, bits);
    }
}

template <typename Real>
ConvertedBits realToReal(double value) {
    constexpr double kLargest = std::numeric_limits<Real>::max();
    const auto nearest = static_cast<Real>(std::clamp(value, -kLargest, kLargest));
    return stored(bitsOf(nearest), nearest == value);
}

ConvertedBits roundReal(double value, Type to) {
    double rounded = std::round(value);
    if (to == Type::TIME_OF_DAY) {
        // Taken before the value is cut to 64 bits, which would change the remainder.
        rounded = std::fmod(rounded, kMillisecondsPerDay);
    }
    if (std::isnan(rounded)) {
        return stored(0, false);
    }
    const bool fits = std::abs(rounded) < kTwoToThe64;
    const auto magnitude =
        fits ? static_cast<std::uint64_t>(std::abs(rounded)) : std::numeric_limits<std::uint64_t>::max();
    return alsoAdjustedUnless(fits && rounded == value, fromNumber({rounded < 0, magnitude}, to));
}

ConvertedBits fromReal(double value, Type to) {
    switch (to) {
        case Type::REAL: return realToReal<float>(value);
        case Type::LREAL: return realToReal<double>(value);
        default: return roundReal(value, to);
    }
}

bool countsSeconds(Type type) {
    return type == Type::DATE || type == Type::DATE_AND_TIME;
}

ConvertedBits timeToTime(Scalar from, Type to) {
    if (from.type == Type::TIME_OF_DAY && to == Type::DATE) {
        return stored(0, from.bits == 0);
    }
    const std::uint64_t milliseconds = countsSeconds(from.type) ? from.bits * kMillisecondsPerSecond : from.bits;
    const std::uint64_t unit = countsSeconds(to) ? kMillisecondsPerSecond : 1;
    return alsoAdjustedUnless(milliseconds % unit == 0, fromNumber({false, milliseconds / unit}, to));
}

}  // namespace

Integer integerOf(Scalar scalar) {
    const TypeTraits traits = traitsOf(scalar.type);
    const bool negative = traits.typeClass == TypeClass::Signed && scalar.bits > traits.mask() / 2;
    return {negative, negative ? -scalar.bits & traits.mask() : scalar.bits};
}

double realOf(Scalar scalar) {
    if (scalar.type == Type::REAL) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(scalar.bits));
    }
    return std::bit_cast<double>(scalar.bits);
}

ConvertedBits limitTo(Type to, Integer value) {
    const TypeTraits traits = traitsOf(to);
    const bool isSigned = traits.typeClass == TypeClass::Signed;
    const std::uint64_t highest = isSigned ? traits.mask() / 2 : traits.mask();
    const std::uint64_t lowestMagnitude = isSigned ? highest + 1 : 0;
    const std::uint64_t magnitude = std::min(value.magnitude, value.negative ? lowestMagnitude : highest);
    return stored(value.negative ? -magnitude & traits.mask() : magnitude, magnitude == value.magnitude);
}

ConvertedBits convertScalar(Scalar from, Type to) {
    const TypeClass fromClass = traitsOf(from.type).typeClass;
    const TypeClass toClass = traitsOf(to).typeClass;
    if (from.type == to || toClass == TypeClass::Bits) {
        return cutTo(to, from.bits);
    }
    if (fromClass == TypeClass::Bits) {
        return fromBitString(from.bits, to);
    }
    if (fromClass == TypeClass::Real) {
        return fromReal(realOf(from), to);
    }
    if (fromClass == TypeClass::Temporal && toClass == TypeClass::Temporal) {
        return timeToTime(from, to);
    }
    return fromNumber(integerOf(from), to);
}

}  // namespace typeConversion
