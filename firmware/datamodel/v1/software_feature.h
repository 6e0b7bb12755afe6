// Software feature interfaces and the selections that they offer.
#pragma once

#include "datamodel/schema_object.h"
#include "datamodel/v1/component.h"

namespace dataModel::v1 {

// The key is Value, not an Id. Since the field also starts at 0, a selection built in code has the
// key 0 until it is set. Arguments are of the same type that components use, hence the include of
// component.h.
struct SoftwareFeatureInterfaceSelection : Schema<SoftwareFeatureInterfaceSelection> {
    long long Value = 0;
    std::vector<Argument> Arguments;
    long long TextItemId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&SoftwareFeatureInterfaceSelection::Value>("Value"),
        optional<&SoftwareFeatureInterfaceSelection::Arguments>("Arguments"),
        optional<&SoftwareFeatureInterfaceSelection::TextItemId>("TextItemId"),
    };
};

// Id, FeatureType and PlcDataType are required, and the list of selections may be left out. Size
// and Length are separate optional numbers, and the struct does not work out either of them from
// the other or from PlcDataType.
struct SoftwareFeatureInterface : Schema<SoftwareFeatureInterface> {
    long long Id = 0;
    long long FeatureType = 0;
    std::string PlcDataType;
    std::vector<SoftwareFeatureInterfaceSelection> Selections;
    long long TextItemId = 0;
    std::vector<std::string> AllowedSchemaTypes;
    long long Size = 0;
    long long Length = 0;

    static constexpr Row kRows[] = {
        requiredKey<&SoftwareFeatureInterface::Id>("Id"),
        required<&SoftwareFeatureInterface::FeatureType>("FeatureType"),
        required<&SoftwareFeatureInterface::PlcDataType>("PlcDataType"),
        optional<&SoftwareFeatureInterface::Selections>("Selections"),
        optional<&SoftwareFeatureInterface::TextItemId>("TextItemId"),
        optional<&SoftwareFeatureInterface::AllowedSchemaTypes>("AllowedSchemaTypes"),
        optional<&SoftwareFeatureInterface::Size>("Size"),
        optional<&SoftwareFeatureInterface::Length>("Length"),
    };
};

}  // namespace dataModel::v1
