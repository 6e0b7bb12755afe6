// Converts arrays of values between the elementary types, by the rules in docs/data-model.md. It has no state, runs on
// the caller's task and throws nothing for a bad value.
#pragma once

#include <cstddef>
#include <string>

#include "datamodel/typeconversion/types.h"

namespace typeConversion {

class ITypeConverter {
public:
    virtual ~ITypeConverter() = default;

    // Writes all `count` elements, whatever the result, unless a type is undefined: then it writes none. Elements of
    // STRING and ANY must be constructed; an array of NONE is not touched and may be null.
    [[nodiscard]] virtual Result convert(Type sourceType, const void* source, Type destinationType, void* destination,
                                         unsigned reserved, unsigned count) const = 0;

    // Both answer -1 for an undefined type. The alignment is that of stored arrays, at most 4.
    virtual int sizeOf(Type type) const = 0;
    virtual int alignmentOf(Type type) const = 0;
};

class TypeConverter final : public ITypeConverter {
public:
    [[nodiscard]] Result convert(Type sourceType, const void* source, Type destinationType, void* destination,
                                 unsigned reserved, unsigned count) const override;
    int sizeOf(Type type) const override;
    int alignmentOf(Type type) const override;
};

// The converter that the whole program shares.
const ITypeConverter& typeConverter();

// For callers that know the source type when they are compiled.
template <Type SourceType, typename Element>
struct Converter {
    [[nodiscard]] Result convert(const Element* source, Type destinationType, void* destination, unsigned reserved,
                                 unsigned count) const {
        return typeConverter().convert(SourceType, source, destinationType, destination, reserved, count);
    }
};

using BoolConverter = Converter<Type::BOOL, bool>;
using SintConverter = Converter<Type::SINT, std::int8_t>;
using IntConverter = Converter<Type::INT, std::int16_t>;
using DintConverter = Converter<Type::DINT, std::int32_t>;
using LintConverter = Converter<Type::LINT, std::int64_t>;
using UsintConverter = Converter<Type::USINT, std::uint8_t>;
using UintConverter = Converter<Type::UINT, std::uint16_t>;
using UdintConverter = Converter<Type::UDINT, std::uint32_t>;
using UlintConverter = Converter<Type::ULINT, std::uint64_t>;
using RealConverter = Converter<Type::REAL, float>;
using LrealConverter = Converter<Type::LREAL, double>;
using TimeConverter = Converter<Type::TIME, Time>;
using DateConverter = Converter<Type::DATE, Date>;
using TimeOfDayConverter = Converter<Type::TIME_OF_DAY, TimeOfDay>;
using DateAndTimeConverter = Converter<Type::DATE_AND_TIME, DateAndTime>;
using StringConverter = Converter<Type::STRING, std::string>;
using ByteConverter = Converter<Type::BYTE, std::byte>;
using WordConverter = Converter<Type::WORD, Word>;
using DwordConverter = Converter<Type::DWORD, Dword>;
using LwordConverter = Converter<Type::LWORD, Lword>;
using AnyConverter = Converter<Type::ANY, Any>;

}  // namespace typeConversion
