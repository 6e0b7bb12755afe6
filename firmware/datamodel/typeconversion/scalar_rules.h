// Conversions between the types of a fixed size. A value travels as the bit pattern of its element and numbers as sign
// and magnitude, so every 64-bit value stays exact.
#pragma once

#include <cstdint>

#include "datamodel/typeconversion/types.h"

namespace typeConversion {

struct Scalar {
    Type type;
    // Zero-extended.
    std::uint64_t bits;
};

template <typename Value>
struct Converted {
    Value value;
    Result result;
};

using ConvertedBits = Converted<std::uint64_t>;

// Holds every signed and every unsigned 64-bit value.
struct Integer {
    bool negative;
    std::uint64_t magnitude;
};

// The number in a scalar of any class but Real.
Integer integerOf(Scalar scalar);

// The number in a scalar of the class Real.
double realOf(Scalar scalar);

// The nearest value in the range of `to`, which is of any class but Real.
ConvertedBits limitTo(Type to, Integer value);

ConvertedBits convertScalar(Scalar from, Type to);

}  // namespace typeConversion
