#include "ds/operatingdata/record.h"

#include "datamodel/typeconversion/type_traits.h"
#include "ds/operatingdata/errors.h"

namespace ds::operatingdata {

std::size_t dataTypeToSize(std::uint8_t type) {
    using typeConversion::Type;
    constexpr std::size_t kSmallestValue = 2;
    const auto plcType = static_cast<Type>(type);
    if (plcType == Type::STRING) {
        throw NotSupported("String not supported for operating data!");
    }
    if (plcType == Type::ANY) {
        throw NotSupported("PlcDataType_ANY not supported for operating data!");
    }
    if (plcType == Type::NONE || !isDefined(plcType) ||
        traitsOf(plcType).typeClass == typeConversion::TypeClass::Temporal) {
        throw NotSupported("Invalid datatype!");
    }
    return std::max<std::size_t>(traitsOf(plcType).bytes(), kSmallestValue);
}

cc::Bytes encodeRecord(const ValueElem& elem) {
    cc::Bytes record(kRecordHeaderSize + elem.value.size());
    cc::ByteWriter(record).le(elem.id).u8(elem.type).u8(elem.qualifier).le(elem.length).bytes(elem.value);
    return record;
}

ValueElem decodeRecord(cc::ByteReader& reader) {
    ValueElem elem{reader.le<std::uint32_t>(), reader.u8(), reader.u8(), reader.le<std::uint16_t>()};
    if (reader.ok()) {
        elem.value.resize(dataTypeToSize(elem.type));
        reader.copyTo(elem.value);
    }
    if (!reader.ok()) {
        throw NVMError("Truncated record in operating data file!");
    }
    return elem;
}

}  // namespace ds::operatingdata
