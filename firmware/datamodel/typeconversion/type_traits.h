// The class and width of each type. Conversion rules are written for classes, not for single types.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>

#include "datamodel/typeconversion/types.h"

namespace typeConversion {

enum class TypeClass { None, Bits, Signed, Unsigned, Real, Temporal, Text, Bytes };

struct TypeTraits {
    TypeClass typeClass;
    // 0 for the types that have no value of a fixed size.
    unsigned bits;

    constexpr unsigned bytes() const { return (bits + 7) / 8; }
    constexpr std::uint64_t mask() const { return std::numeric_limits<std::uint64_t>::max() >> (64 - bits); }
};

constexpr TypeTraits kTypeTraits[] = {
    {TypeClass::None, 0},       // NONE
    {TypeClass::Bits, 1},       // BOOL
    {TypeClass::Signed, 8},     // SINT
    {TypeClass::Signed, 16},    // INT
    {TypeClass::Signed, 32},    // DINT
    {TypeClass::Signed, 64},    // LINT
    {TypeClass::Unsigned, 8},   // USINT
    {TypeClass::Unsigned, 16},  // UINT
    {TypeClass::Unsigned, 32},  // UDINT
    {TypeClass::Unsigned, 64},  // ULINT
    {TypeClass::Real, 32},      // REAL
    {TypeClass::Real, 64},      // LREAL
    {TypeClass::Temporal, 32},  // TIME
    {TypeClass::Temporal, 32},  // DATE
    {TypeClass::Temporal, 32},  // TIME_OF_DAY
    {TypeClass::Temporal, 32},  // DATE_AND_TIME
    {TypeClass::Text, 0},       // STRING
    {TypeClass::Bits, 8},       // BYTE
    {TypeClass::Bits, 16},      // WORD
    {TypeClass::Bits, 32},      // DWORD
    {TypeClass::Bits, 64},      // LWORD
    {TypeClass::Bytes, 0},      // ANY
};

constexpr bool isDefined(Type type) {
    return static_cast<std::uint32_t>(type) < std::size(kTypeTraits);
}

// `type` must be defined.
constexpr TypeTraits traitsOf(Type type) {
    return kTypeTraits[static_cast<std::uint32_t>(type)];
}

}  // namespace typeConversion
