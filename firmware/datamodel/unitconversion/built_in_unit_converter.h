// The factors that the conversion index of a unit record stands for.
#pragma once

#include <map>
#include <optional>

namespace unitConversion {

class BuiltInUnitConverter {
public:
    using FactorTable = std::map<signed char, double>;

    // Builds the whole table. Indexes from -15 to 15 are powers of ten.
    static FactorTable ConversionFactorInit();

    // Empty for an index that is not assigned.
    [[nodiscard]] static std::optional<double> factor(signed char conversionIndex);
};

}  // namespace unitConversion
