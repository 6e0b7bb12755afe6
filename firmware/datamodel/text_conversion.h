// How a text is read when it is assigned to a cell of another kind. None of these fails: bad text gives a default.
#pragma once

#include <string>

namespace dataModel {

// False for exactly "", "false", "0" and "0.0"; so "False" and "no" are true.
bool toBoolean(const std::string& text);

// The leading decimal integer; 0 when there is none or it does not fit.
long long toInteger(const std::string& text);

// The leading number by the rules of strtod; 0.0 when there is none or it is too large.
double toNumber(const std::string& text);

// The leading decimal integer; 0 when there is none or it is not an unsigned 32-bit value.
unsigned toIndex(const std::string& text);

// True for the plain decimal form of an unsigned 32-bit value: no sign, no blanks, no leading zeros.
bool isIndex(const std::string& text);

}  // namespace dataModel
