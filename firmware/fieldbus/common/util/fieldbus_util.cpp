#include "fieldbus/common/util/fieldbus_util.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "cc/bytes.h"
#include "cc/text.h"
#include "fieldbus/common/util/ip_address.h"

namespace fieldbus::common::util {

std::string FieldbusUtil::toIpString(std::uint32_t value, bool networkOrder) {
    std::array<std::uint8_t, IpAddress::kV4Size> bytes{};
    cc::storeLe(bytes, value);
    if (!networkOrder) {
        std::reverse(bytes.begin(), bytes.end());
    }
    return cc::format("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::optional<std::uint32_t> FieldbusUtil::fromIpString(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (!IpAddress::PToN(text, bytes) || bytes.size() != IpAddress::kV4Size) {
        return std::nullopt;
    }
    return cc::loadLe<std::uint32_t>(bytes);
}

bool FieldbusUtil::sscanMac(const std::string& text, std::uint8_t* mac) {
    constexpr std::size_t kMacSize = 6;
    std::vector<std::string> fields;
    boost::split(fields, text, boost::is_any_of(":-"));
    if (fields.size() != kMacSize) {
        return false;
    }
    for (std::size_t i = 0; i < kMacSize; ++i) {
        const auto value = cc::readUnsigned<unsigned>(fields[i], 16);
        if (!value || *value > std::numeric_limits<std::uint8_t>::max()) {
            return false;
        }
        mac[i] = static_cast<std::uint8_t>(*value);
    }
    return std::any_of(mac, mac + kMacSize, [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace fieldbus::common::util
