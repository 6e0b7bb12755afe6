/*
 * Converts text to booleans, numbers and indexes without reporting errors: toInteger reads "12abc"
 * as 12, and text without a leading number as 0.
 */
#include "datamodel/text_conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace dataModel {

bool toBoolean(const std::string& text) {
    // A zero printed as "0.0" reads as false too; other text, such as "no", is true.
    return !(text.empty() || text == "false" || text == "0" || text == "0.0");
}

long long toInteger(const std::string& text) {
    // strtoll does not reset errno on success, so an older ERANGE would turn a good value into 0.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

double toNumber(const std::string& text) {
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    // strtod also reports a range error for subnormal numbers, which must read back as they were printed.
    const bool outOfRange = errno == ERANGE && (std::isinf(value) || value == 0.0);
    return outOfRange ? 0.0 : value;
}

unsigned toIndex(const std::string& text) {
    const long long value = toInteger(text);
    return std::in_range<std::uint32_t>(value) ? static_cast<unsigned>(value) : 0;
}

bool isIndex(const std::string& text) {
    // toIndex also answers 0 for bad text; printing the index back exposes that, and rejects "07"
    // and "-1".
    return std::to_string(toIndex(text)) == text;
}

}  // namespace dataModel
