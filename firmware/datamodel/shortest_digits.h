// The shortest decimal digits that read back as the same binary number, and of those the closest to it. Exact
// arithmetic on integers of up to 1280 bits finds them, with no tables: the library's own conversion takes a twentieth
// of the boot area for its tables and its other formats.
#pragma once

#include <string>

namespace dataModel {

// The number is d.ddd times ten to the exponent; the digits have no leading or trailing zeros.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// For a finite number above zero; zero gives "0" and 0.
Decimal shortestDigits(double magnitude);
Decimal shortestDigits(float magnitude);

}  // namespace dataModel
