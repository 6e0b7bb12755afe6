#include "ds/variable/datacontainer/value_elem.h"

#include <array>
#include <bit>

#include "cc/text_stream.h"
#include "datamodel/typeconversion/printers.h"
#include "datamodel/typeconversion/type_traits.h"

namespace ds::variable::datacontainer {
namespace {

using typeConversion::Type;

// `bytes` are exactly those of the type.
void printScalar(cc::TextStream& text, Type type, cc::ByteView bytes) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> padded{};
    cc::ByteWriter(padded).bytes(bytes);
    const auto bits = cc::loadLe<std::uint64_t>(padded);
    const auto word = static_cast<std::uint32_t>(bits);
    const std::size_t padding = 8 * (padded.size() - bytes.size());
    switch (type) {
        case Type::BOOL: text << (bits != 0); break;
        case Type::SINT:
        case Type::INT:
        case Type::DINT:
        case Type::LINT: text << (static_cast<std::int64_t>(bits << padding) >> padding); break;
        case Type::REAL: text << std::bit_cast<float>(word); break;
        case Type::LREAL: text << std::bit_cast<double>(bits); break;
        case Type::TIME: typeConversion::printTime(text, word); break;
        case Type::DATE: typeConversion::printDate(text, word); break;
        case Type::TIME_OF_DAY: typeConversion::printTimeOfDay(text, word); break;
        case Type::DATE_AND_TIME: typeConversion::printDateAndTime(text, word); break;
        default: text << bits; break;
    }
}

}  // namespace

std::string ValueElem::toString() const {
    const auto plcType = static_cast<Type>(type);
    if (plcType == Type::NONE || !isDefined(plcType)) {
        return {};
    }
    std::string printed;
    cc::TextStream text(printed);
    cc::ByteReader reader(value);
    if (plcType == Type::STRING) {
        reader.skip(1);
        text << cc::asText(reader.take(length));
    } else if (plcType == Type::ANY) {
        typeConversion::printAny(text, reader.take(length));
    } else if (const cc::ByteView bytes = reader.take(traitsOf(plcType).bytes()); reader.ok()) {
        printScalar(text, plcType, bytes);
    }
    return printed;
}

}  // namespace ds::variable::datacontainer
