/*
 * Turns a float or double into text: shortestText settles NaN, sign and infinity, takes the digits
 * from shortestDigits and lets the exponent choose between plainForm and scientificForm.
 */
#include "datamodel/number_text.h"

#include <algorithm>
#include <cmath>

#include "datamodel/shortest_digits.h"

namespace dataModel {
namespace {

constexpr int kLargestPlainExponent = 12;

std::string plainForm(Decimal decimal) {
    // Digits "123" with exponent -3 need two zeros after the point: "0.00123".
    if (decimal.exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0') + decimal.digits;
    }
    const auto wholeDigits = static_cast<std::size_t>(decimal.exponent) + 1;
    // Leaves at least one digit after the point: "12" with exponent 3 becomes "12000", then
    // "1200.0".
    decimal.digits.resize(std::max(decimal.digits.size(), wholeDigits + 1), '0');
    return decimal.digits.insert(wholeDigits, 1, '.');
}

std::string scientificForm(Decimal decimal) {
    if (decimal.digits.size() > 1) {
        decimal.digits.insert(1, 1, '.');
    }
    return decimal.digits + 'e' + std::to_string(decimal.exponent);
}

template <typename Real>
std::string shortestText(Real value) {
    if (std::isnan(value)) {
        return "nan";
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) {
        return sign + "inf";
    }
    // Real picks the overload, so 0.1f gives "0.1" and not the longer digits of its double.
    const Decimal decimal = shortestDigits(std::abs(value));
    return sign + (std::abs(decimal.exponent) <= kLargestPlainExponent ? plainForm(decimal) : scientificForm(decimal));
}

}  // namespace

std::string numberToString(double value) {
    return shortestText(value);
}

std::string numberToString(float value) {
    return shortestText(value);
}

}  // namespace dataModel
