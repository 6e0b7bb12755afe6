// A controller variable with its value, as messages and the operating-data file carry it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "cc/bytes.h"

namespace ds::variable::datacontainer {

// A value of any type, little-endian. In an archive its length comes first.
using ANY_t = cc::Bytes;

struct ValueElem {
    static auto fields(auto& self) { return std::tie(self.value, self.type, self.length, self.qualifier, self.id); }

    // Empty for an unknown type, and for a value that is too short for its type.
    [[nodiscard]] std::string toString() const;

    bool operator==(const ValueElem&) const = default;

    std::uint32_t id = 0;
    // A typeConversion::Type.
    std::uint8_t type = 0;
    std::uint8_t qualifier = 0xFF;
    // The characters of a STRING, or the bytes of an ANY.
    std::uint16_t length = 1;
    ANY_t value{};
};

}  // namespace ds::variable::datacontainer
