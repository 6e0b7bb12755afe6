// Units of measurement and the conversions between them.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// Type is required but Value is not, so look at Type before relying on a Value of 0.0.
struct ValueReference : Schema<ValueReference> {
    long long Type = 0;
    double Value = 0.0;

    static constexpr Row kRows[] = {
        required<&ValueReference::Type>("Type"),
        optional<&ValueReference::Value>("Value"),
    };
};

struct UnitConversion : Schema<UnitConversion> {
    long long SourceUnitId = 0;
    long long SourceVariableIndex = 0;
    long long SourceConversionIndex = 0;
    long long Operator = 0;
    // The only required row of a conversion. The v1:: keeps the type apart from the member of the
    // same name; Unit needs no such prefix because its members are named differently.
    v1::ValueReference ValueReference;

    static constexpr Row kRows[] = {
        optional<&UnitConversion::SourceUnitId>("SourceUnitId"),
        optional<&UnitConversion::SourceVariableIndex>("SourceVariableIndex"),
        optional<&UnitConversion::SourceConversionIndex>("SourceConversionIndex"),
        optional<&UnitConversion::Operator>("Operator"),
        required<&UnitConversion::ValueReference>("ValueReference"),
    };
};

struct Unit : Schema<Unit> {
    long long Id = 0;
    std::string Name;
    // Starts at 254, unlike the other numbers, which start at 0. The row is required all the same.
    long long VariableIndex = 254;
    // BuiltInUnitConverter::factor takes a signed char, so check the range before narrowing: 330
    // would normally wrap to 74 and give 3600. The initial 0 gives the factor 1.
    long long ConversionIndex = 0;
    long long TextItemId = 0;
    std::vector<UnitConversion> Conversions;
    ValueReference NormalizationValueReference;
    ValueReference UnitSymbolValueReference;

    static constexpr Row kRows[] = {
        requiredKey<&Unit::Id>("Id"),
        required<&Unit::Name>("Name"),
        required<&Unit::VariableIndex>("VariableIndex"),
        required<&Unit::ConversionIndex>("ConversionIndex"),
        optional<&Unit::TextItemId>("TextItemId"),
        optional<&Unit::Conversions>("Conversions"),
        required<&Unit::NormalizationValueReference>("NormalizationValueReference"),
        required<&Unit::UnitSymbolValueReference>("UnitSymbolValueReference"),
    };
};

}  // namespace dataModel::v1
