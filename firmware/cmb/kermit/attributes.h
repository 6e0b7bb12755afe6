// The data field of an A packet: what a sender tells about a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cc/bytes.h"

namespace cmb::hostinfra {

struct KermitAttributes {
    // Reading ends at an attribute that is longer than the rest of the field.
    static KermitAttributes decode(cc::ByteView field);
    [[nodiscard]] cc::Bytes encode() const;

    std::optional<std::uint32_t> fileSize{};
    std::string fileDate{};
    std::optional<bool> binary{};
};

}  // namespace cmb::hostinfra
