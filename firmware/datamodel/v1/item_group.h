// Groups of items, and reports.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// ItemIds must be given here, whereas the similar list in OccurrenceGroup is optional. TextItemId
// is a single number for the whole group, not one for each item.
struct ItemGroup : Schema<ItemGroup> {
    long long Id = 0;
    std::vector<long long> ItemIds;
    long long TextItemId = 0;
    bool IsExplicitGroup = false;

    static constexpr Row kRows[] = {
        requiredKey<&ItemGroup::Id>("Id"),
        required<&ItemGroup::ItemIds>("ItemIds"),
        optional<&ItemGroup::TextItemId>("TextItemId"),
        optional<&ItemGroup::IsExplicitGroup>("IsExplicitGroup"),
    };
};

// Only Id is required. The other fields start at 0, and a field by itself does not show whether
// that 0 was written in a document.
struct Report : Schema<Report> {
    long long Id = 0;
    long long FilePathIdentifier = 0;
    long long FileIndex = 0;
    long long TextItemId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&Report::Id>("Id"),
        optional<&Report::FilePathIdentifier>("FilePathIdentifier"),
        optional<&Report::FileIndex>("FileIndex"),
        optional<&Report::TextItemId>("TextItemId"),
    };
};

}  // namespace dataModel::v1
