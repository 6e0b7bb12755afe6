// How one variable lies in the operating-data file (docs/operating-data.md).
#pragma once

#include "ds/variable/datacontainer/value_elem.h"

namespace ds::operatingdata {

using variable::datacontainer::ValueElem;

constexpr std::size_t kRecordHeaderSize = 8;

// The bytes that a value of the type takes in the file. Throws NotSupported for a type that cannot be stored.
std::size_t dataTypeToSize(std::uint8_t type);

cc::Bytes encodeRecord(const ValueElem& elem);

// Throws NotSupported for a type that cannot be stored, and NVMError for a record that is cut short.
ValueElem decodeRecord(cc::ByteReader& reader);

}  // namespace ds::operatingdata
