#include "datamodel/unitconversion/built_in_unit_converter.h"

namespace unitConversion {
namespace {

constexpr signed char kLargestPowerOfTen = 15;

// Fifteen digits only: the angle factors must equal, bit for bit, those that other devices use.
constexpr double kPi = 3.14159265358979;

constexpr BuiltInUnitConverter::FactorTable::value_type kSpecialFactors[] = {
    {66, 1.0 / 6000000},
    {67, 1.0 / 60},
    {68, 1000.0 / 60},
    {70, 60},
    {71, 1.0 / 3600000},
    {72, 1.0 / 3600},
    {73, 1000.0 / 3600},
    {74, 3600},
    {75, 3600000},
    {76, 3.6e9},
    {77, 86400},
    {78, kPi / 10800},
    {79, kPi / (180 * 3600)},
    {80, kPi / 180},
    {81, kPi / 200},
    {100, 1},
    {101, 5.0 / 9},
    {-70, 12},
    {-71, 36},
    {-72, 63360},
    {-73, 144},
    {-76, 1728},
    {-77, 46656},
    {-80, 0.2},
    {-81, 176},
    {-90, 1.0 / 16},
    {-91, 1.0 / 960},
    {-92, 1.0 / 57600},
};

}  // namespace

BuiltInUnitConverter::FactorTable BuiltInUnitConverter::ConversionFactorInit() {
    FactorTable table(std::begin(kSpecialFactors), std::end(kSpecialFactors));
    // Each power is exact in a double, so a single division gives the double nearest to its reciprocal.
    double power = 1;
    for (signed char exponent = 0; exponent <= kLargestPowerOfTen; ++exponent) {
        table[exponent] = power;
        table[static_cast<signed char>(-exponent)] = 1 / power;
        power *= 10;
    }
    return table;
}

std::optional<double> BuiltInUnitConverter::factor(signed char conversionIndex) {
    static const FactorTable kTable = ConversionFactorInit();
    const auto entry = kTable.find(conversionIndex);
    return entry != kTable.end() ? std::optional(entry->second) : std::nullopt;
}

}  // namespace unitConversion
