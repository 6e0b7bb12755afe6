// Occurrences (events that a controller reports) and the responses to them.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// Shared by value between ResponseDefinition, Occurrence and OccurrenceSetup, so a row added here
// appears in the format of all three. Only Level and Type are required; the actions are plain
// numbers that start at 0.
struct Response : Schema<Response> {
    long long Level = 0;
    long long Type = 0;
    long long InverterAction = 0;
    long long BrakeAction = 0;
    long long ApplicationAction = 0;
    long long RedefineVariableId = 0;

    static constexpr Row kRows[] = {
        required<&Response::Level>("Level"),
        required<&Response::Type>("Type"),
        optional<&Response::InverterAction>("InverterAction"),
        optional<&Response::BrakeAction>("BrakeAction"),
        optional<&Response::ApplicationAction>("ApplicationAction"),
        optional<&Response::RedefineVariableId>("RedefineVariableId"),
    };
};

struct ResponseDefinition : Schema<ResponseDefinition> {
    long long Id = 0;
    long long Number = 0;
    // The v1:: is needed because the member has the same name as its type. Without it, the name
    // Response would change its meaning inside the class, which the language does not allow.
    v1::Response Response;
    std::string Name;
    std::string Description;
    long long AutoResetType = 0;

    static constexpr Row kRows[] = {
        requiredKey<&ResponseDefinition::Id>("Id"),
        optional<&ResponseDefinition::Number>("Number"),
        required<&ResponseDefinition::Response>("Response"),
        optional<&ResponseDefinition::Name>("Name"),
        optional<&ResponseDefinition::Description>("Description"),
        optional<&ResponseDefinition::AutoResetType>("AutoResetType"),
    };
};

// Besides the key, the name, description, both numbers and the responses are required. All
// references to other objects are ids, so an occurrence can be copied without touching what it
// refers to.
struct Occurrence : Schema<Occurrence> {
    long long Id = 0;
    std::string Name;
    std::string Description;
    long long Number = 0;
    long long GroupNumber = 0;
    // The only flag here that starts as true. An Occurrence built in code is an interface
    // occurrence until this is cleared.
    bool IsInterface = true;
    // A list, because one occurrence can have several responses, each with its own Level and Type.
    // The row is required, but the type itself allows an empty list, so check before taking the
    // first element.
    std::vector<Response> Responses;
    std::vector<long long> TriggerDataElementIds;
    long long StatusDataElementId = 0;
    long long TextItemId = 0;
    long long AutoResetType = 0;
    long long ResetLimit = 0;
    // The one floating-point field of the struct, so it can hold a fraction such as 0.5, which the
    // neighbouring whole-number fields cannot.
    double MinTimeToReset = 0.0;
    // The four minimum fields match Level, Type, InverterAction and BrakeAction of a Response.
    // ApplicationAction has no such counterpart.
    long long MinLevel = 0;
    long long MinType = 0;
    long long MinInverterAction = 0;
    long long MinBrakeAction = 0;
    // The two directions of masking are separate lists, and neither is derived from the other
    // here. An edit to one does not show up in the other, nor in the occurrence at the far end.
    std::vector<long long> MaskOverOccurrenceIds;
    std::vector<long long> MaskedByOccurrenceIds;
    long long AckEnableVariableId = 0;
    long long AckRequestVariableId = 0;
    long long AckResponseVariableId = 0;
    long long AckTextItemId = 0;
    bool IsNumberFixed = false;
    bool IsGroupNumberFixed = false;
    bool IsSystemGlobal = false;
    bool IsFlexible = false;
    // A list of its own beside TriggerDataElementIds, and both are optional. The struct does not
    // tie their lengths together, so compare the sizes before using one index for both.
    std::vector<long long> TriggerDataElementTextItemIds;

    static constexpr Row kRows[] = {
        requiredKey<&Occurrence::Id>("Id"),
        required<&Occurrence::Name>("Name"),
        required<&Occurrence::Description>("Description"),
        required<&Occurrence::Number>("Number"),
        required<&Occurrence::GroupNumber>("GroupNumber"),
        optional<&Occurrence::IsInterface>("IsInterface"),
        required<&Occurrence::Responses>("Responses"),
        optional<&Occurrence::TriggerDataElementIds>("TriggerDataElementIds"),
        optional<&Occurrence::StatusDataElementId>("StatusDataElementId"),
        optional<&Occurrence::TextItemId>("TextItemId"),
        optional<&Occurrence::AutoResetType>("AutoResetType"),
        optional<&Occurrence::ResetLimit>("ResetLimit"),
        optional<&Occurrence::MinTimeToReset>("MinTimeToReset"),
        optional<&Occurrence::MinLevel>("MinLevel"),
        optional<&Occurrence::MinType>("MinType"),
        optional<&Occurrence::MinInverterAction>("MinInverterAction"),
        optional<&Occurrence::MinBrakeAction>("MinBrakeAction"),
        optional<&Occurrence::MaskOverOccurrenceIds>("MaskOverOccurrenceIds"),
        optional<&Occurrence::MaskedByOccurrenceIds>("MaskedByOccurrenceIds"),
        optional<&Occurrence::AckEnableVariableId>("AckEnableVariableId"),
        optional<&Occurrence::AckRequestVariableId>("AckRequestVariableId"),
        optional<&Occurrence::AckResponseVariableId>("AckResponseVariableId"),
        optional<&Occurrence::AckTextItemId>("AckTextItemId"),
        optional<&Occurrence::IsNumberFixed>("IsNumberFixed"),
        optional<&Occurrence::IsGroupNumberFixed>("IsGroupNumberFixed"),
        optional<&Occurrence::IsSystemGlobal>("IsSystemGlobal"),
        optional<&Occurrence::IsFlexible>("IsFlexible"),
        optional<&Occurrence::TriggerDataElementTextItemIds>("TriggerDataElementTextItemIds"),
    };
};

// Eight of the nine fields repeat the name and type of a field in Occurrence; OccurrenceId says
// which occurrence is meant. Number, GroupNumber and Responses are required there but optional
// here, so a setup may give just a few of the values.
struct OccurrenceSetup : Schema<OccurrenceSetup> {
    long long OccurrenceId = 0;
    // The field alone cannot tell a 0 that was written from its initial 0. The same goes for the
    // other numbers below.
    long long Number = 0;
    long long GroupNumber = 0;
    std::vector<Response> Responses;
    long long TextItemId = 0;
    long long AutoResetType = 0;
    long long ResetLimit = 0;
    double MinTimeToReset = 0.0;
    bool IsSystemGlobal = false;

    static constexpr Row kRows[] = {
        requiredKey<&OccurrenceSetup::OccurrenceId>("OccurrenceId"),
        optional<&OccurrenceSetup::Number>("Number"),
        optional<&OccurrenceSetup::GroupNumber>("GroupNumber"),
        optional<&OccurrenceSetup::Responses>("Responses"),
        optional<&OccurrenceSetup::TextItemId>("TextItemId"),
        optional<&OccurrenceSetup::AutoResetType>("AutoResetType"),
        optional<&OccurrenceSetup::ResetLimit>("ResetLimit"),
        optional<&OccurrenceSetup::MinTimeToReset>("MinTimeToReset"),
        optional<&OccurrenceSetup::IsSystemGlobal>("IsSystemGlobal"),
    };
};

// Has both an Id, which is the key, and a required Number, and the two need not be equal. The list
// of items is optional.
struct OccurrenceGroup : Schema<OccurrenceGroup> {
    long long Id = 0;
    long long Number = 0;
    std::vector<long long> ItemIds;
    long long TextItemId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&OccurrenceGroup::Id>("Id"),
        required<&OccurrenceGroup::Number>("Number"),
        optional<&OccurrenceGroup::ItemIds>("ItemIds"),
        optional<&OccurrenceGroup::TextItemId>("TextItemId"),
    };
};

// Value is text whatever the property, so a numeric comparison has to parse it first. Operator is
// a stored number, and all three parts are required.
struct Condition : Schema<Condition> {
    std::string PropertyName;
    long long Operator = 0;
    std::string Value;

    static constexpr Row kRows[] = {
        required<&Condition::PropertyName>("PropertyName"),
        required<&Condition::Operator>("Operator"),
        required<&Condition::Value>("Value"),
    };
};

// Both lists must be given, though the types permit empty ones. Condition has to be defined above,
// as the filter holds its conditions by value.
struct Filter : Schema<Filter> {
    std::vector<std::string> SchemaSubtypes;
    std::vector<Condition> Conditions;

    static constexpr Row kRows[] = {
        required<&Filter::SchemaSubtypes>("SchemaSubtypes"),
        required<&Filter::Conditions>("Conditions"),
    };
};

// The key is the data element, as the struct has no Id of its own. The group ids are required and
// the filters are optional.
struct OccurrenceStatusWord : Schema<OccurrenceStatusWord> {
    long long DataElementId = 0;
    std::string PlcDataType;
    std::vector<long long> OccurrenceGroupIds;
    std::vector<Filter> Filters;
    long long TextItemId = 0;

    static constexpr Row kRows[] = {
        requiredKey<&OccurrenceStatusWord::DataElementId>("DataElementId"),
        required<&OccurrenceStatusWord::PlcDataType>("PlcDataType"),
        required<&OccurrenceStatusWord::OccurrenceGroupIds>("OccurrenceGroupIds"),
        optional<&OccurrenceStatusWord::Filters>("Filters"),
        optional<&OccurrenceStatusWord::TextItemId>("TextItemId"),
    };
};

}  // namespace dataModel::v1
