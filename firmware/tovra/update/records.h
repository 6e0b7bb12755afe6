// The contents of the virtual files, each a finished FlatBuffer of records.fbs.
#pragma once

#include <cstdint>
#include <vector>

#include "cc/bytes.h"
#include "tovra/version_metadata.h"

namespace tovra::records {

cc::Bytes version();
cc::Bytes hmiStatus(bool flashPrepared);
cc::Bytes updateStatus(bool flashPrepared, bool failed);

using EntryFilter = bool (*)(const OrderNumberMap::value_type&);
cc::Bytes provideAboutImplementation(const OrderNumberMap& orderNumbers, EntryFilter filter);

// The entries with those codes, the last first.
cc::Bytes access(const OrderNumberMap& orderNumbers, const std::vector<std::uint32_t>& codes);

// Appends the codes that an access request asks for. False, with nothing appended, when the request is malformed or
// would leave more than 4096 codes.
[[nodiscard]] bool appendRequestedCodes(cc::ByteView request, std::vector<std::uint32_t>& codes);

}  // namespace tovra::records
