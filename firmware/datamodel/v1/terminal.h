// Terminals and their settings.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// There is no Id: the terminal is keyed by the data element that it belongs to. Slot may be left
// out, but Number and Attributes may not.
struct Terminal : Schema<Terminal> {
    long long DataElementId = 0;
    long long Slot = 0;
    long long Number = 0;
    long long Attributes = 0;
    long long TextItemId = 0;
    long long StatusDataElementId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&Terminal::DataElementId>("DataElementId"),
        optional<&Terminal::Slot>("Slot"),
        required<&Terminal::Number>("Number"),
        required<&Terminal::Attributes>("Attributes"),
        optional<&Terminal::TextItemId>("TextItemId"),
        optional<&Terminal::StatusDataElementId>("StatusDataElementId"),
    };
};

// Kept in a list of its own in ConfigurationProject, apart from the terminals, and needs nothing
// but TerminalId.
struct TerminalSetup : Schema<TerminalSetup> {
    long long TerminalId = 0;
    long long TextItemId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&TerminalSetup::TerminalId>("TerminalId"),
        optional<&TerminalSetup::TextItemId>("TextItemId"),
    };
};

}  // namespace dataModel::v1
