// Reading a STRING as a value of another type. Leading white space is skipped. Text that cannot be read gives 0, a
// number out of range the nearest limit, and text with a rest the value before it; all three are NotConvertible.
#pragma once

#include <string_view>

#include "datamodel/typeconversion/scalar_rules.h"

namespace typeConversion {

// `to` is a type of a fixed size.
ConvertedBits textToScalar(std::string_view text, Type to);

// Two hexadecimal digits for each byte; the last byte may have one.
Converted<Any> textToBytes(std::string_view text);

}  // namespace typeConversion
