// Links between the objects of two tables.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// One pair of linked objects. An IdLink does not say which tables its ids belong to; only the
// TableLink around it does, so keep the two together.
struct IdLink : Schema<IdLink> {
    long long SourceObjectId = 0;
    long long DestinationObjectId = 0;

    static constexpr Row kRows[] = {
        required<&IdLink::SourceObjectId>("SourceObjectId"),
        required<&IdLink::DestinationObjectId>("DestinationObjectId"),
    };
};

// Both property names are required, but both table names are optional, so code that reads a link
// has to expect an empty table name.
struct TableLink : Schema<TableLink> {
    std::string SourceTableName;
    std::string SourcePropertyName;
    std::string DestinationTableName;
    std::string DestinationPropertyName;
    std::vector<IdLink> IdLinks;

    static constexpr Row kRows[] = {
        optional<&TableLink::SourceTableName>("SourceTableName"),
        required<&TableLink::SourcePropertyName>("SourcePropertyName"),
        optional<&TableLink::DestinationTableName>("DestinationTableName"),
        required<&TableLink::DestinationPropertyName>("DestinationPropertyName"),
        optional<&TableLink::IdLinks>("IdLinks"),
    };
};

}  // namespace dataModel::v1
