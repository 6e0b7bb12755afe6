#include "datamodel/typeconversion/type_converter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cc/text_stream.h"
#include "datamodel/number_text.h"
#include "datamodel/typeconversion/printers.h"
#include "datamodel/typeconversion/scalar_rules.h"
#include "datamodel/typeconversion/text_rules.h"
#include "datamodel/typeconversion/type_traits.h"

namespace typeConversion {
namespace {

constexpr int kWordSize = 4;

struct None {};

Result convertibleIf(bool condition) {
    return condition ? Result::Exact : Result::NotConvertible;
}

// Elements are moved as bytes, since arrays of 64-bit types need only be aligned to a word.
std::uint64_t loadBits(cc::ByteView element) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    std::copy(element.begin(), element.end(), bytes.begin());
    return cc::loadLe<std::uint64_t>(bytes);
}

void storeBits(cc::ByteSpan element, std::uint64_t bits) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    cc::storeLe(bytes, bits);
    std::copy_n(bytes.begin(), element.size(), element.begin());
}

Scalar loadScalar(Type type, cc::ByteView element) {
    const std::uint64_t bits = loadBits(element);
    return {type, type == Type::BOOL ? bits != 0 : bits};
}

// Each of the four kinds of destination has a function with an overload for each kind of source.

bool isZero(None) {
    return true;
}

bool isZero(Scalar scalar) {
    return traitsOf(scalar.type).typeClass == TypeClass::Real ? realOf(scalar) == 0 : scalar.bits == 0;
}

template <typename TextOrBytes>
bool isZero(const TextOrBytes& value) {
    return value.empty();
}

ConvertedBits toScalar(None, Type) {
    return {0, Result::Exact};
}

ConvertedBits toScalar(Scalar scalar, Type to) {
    return convertScalar(scalar, to);
}

ConvertedBits toScalar(const std::string& text, Type to) {
    return textToScalar(text, to);
}

ConvertedBits toScalar(const Any& bytes, Type to) {
    const std::size_t size = traitsOf(to).bytes();
    const cc::ByteView element = cc::ByteView(bytes).first(std::min(bytes.size(), size));
    const bool isValueOfType = convertScalar({Type::LWORD, loadBits(element)}, to).result == Result::Exact;
    return {loadScalar(to, element).bits, convertibleIf(bytes.size() == size && isValueOfType)};
}

void print(cc::TextStream&, None) {}

void print(cc::TextStream& stream, Scalar scalar) {
    const auto time = static_cast<std::uint32_t>(scalar.bits);
    switch (scalar.type) {
        case Type::REAL: stream << dataModel::numberToString(static_cast<float>(realOf(scalar))); break;
        case Type::LREAL: stream << dataModel::numberToString(realOf(scalar)); break;
        case Type::TIME: printTime(stream, time); break;
        case Type::DATE: printDate(stream, time); break;
        case Type::TIME_OF_DAY: printTimeOfDay(stream, time); break;
        case Type::DATE_AND_TIME: printDateAndTime(stream, time); break;
        default: stream << (integerOf(scalar).negative ? "-" : "") << integerOf(scalar).magnitude; break;
    }
}

void print(cc::TextStream& stream, const std::string& text) {
    stream << text;
}

void print(cc::TextStream& stream, const Any& bytes) {
    printAny(stream, bytes);
}

Converted<Any> toBytes(None) {
    return {{}, Result::Exact};
}

Converted<Any> toBytes(Scalar scalar) {
    Any bytes(traitsOf(scalar.type).bytes());
    storeBits(bytes, scalar.bits);
    return {std::move(bytes), Result::Exact};
}

Converted<Any> toBytes(const std::string& text) {
    return textToBytes(text);
}

Converted<Any> toBytes(const Any& bytes) {
    return {bytes, Result::Exact};
}

class Destination {
public:
    Destination(Type type, void* array) : mType(type), mArray(array) {}

    template <typename Value>
    Result store(unsigned index, const Value& value) const {
        switch (traitsOf(mType).typeClass) {
            case TypeClass::None: return convertibleIf(isZero(value));
            case TypeClass::Text: {
                std::string text;
                cc::TextStream stream(text);
                print(stream, value);
                static_cast<std::string*>(mArray)[index] = std::move(text);
                return convertibleIf(!stream.fail());
            }
            case TypeClass::Bytes: {
                Converted<Any> bytes = toBytes(value);
                static_cast<Any*>(mArray)[index] = std::move(bytes.value);
                return bytes.result;
            }
            default: {
                const ConvertedBits bits = toScalar(value, mType);
                const std::size_t size = traitsOf(mType).bytes();
                storeBits({static_cast<std::uint8_t*>(mArray) + index * size, size}, bits.value);
                return bits.result;
            }
        }
    }

private:
    Type mType;
    void* mArray;
};

Result convertElement(Type from, const void* source, const Destination& destination, unsigned index) {
    const std::size_t size = traitsOf(from).bytes();
    switch (traitsOf(from).typeClass) {
        case TypeClass::None: return destination.store(index, None{});
        case TypeClass::Text: return destination.store(index, static_cast<const std::string*>(source)[index]);
        case TypeClass::Bytes: return destination.store(index, static_cast<const Any*>(source)[index]);
        default:
            return destination.store(index,
                                     loadScalar(from, {static_cast<const std::uint8_t*>(source) + index * size, size}));
    }
}

}  // namespace

Result TypeConverter::convert(Type sourceType, const void* source, Type destinationType, void* destination, unsigned,
                              unsigned count) const {
    if (!isDefined(sourceType)) {
        return Result::UndefinedSource;
    }
    if (!isDefined(destinationType)) {
        return Result::UndefinedDestination;
    }
    Result worst = Result::Exact;
    for (unsigned index = 0; index < count; ++index) {
        worst = std::max(worst, convertElement(sourceType, source, {destinationType, destination}, index));
    }
    return worst;
}

int TypeConverter::sizeOf(Type type) const {
    switch (type) {
        case Type::NONE: return kWordSize;
        case Type::STRING: return sizeof(std::string);
        case Type::ANY: return sizeof(Any);
        default: return isDefined(type) ? static_cast<int>(traitsOf(type).bytes()) : -1;
    }
}

int TypeConverter::alignmentOf(Type type) const {
    return std::min(sizeOf(type), kWordSize);
}

const ITypeConverter& typeConverter() {
    static const TypeConverter kConverter;
    return kConverter;
}

}  // namespace typeConversion
