// The root of a configuration document.
#pragma once

#include "datamodel/schema_object.h"
#include "datamodel/v1/component.h"
#include "datamodel/v1/item_group.h"
#include "datamodel/v1/manifest_project.h"
#include "datamodel/v1/occurrence.h"
#include "datamodel/v1/schedule.h"
#include "datamodel/v1/software_feature.h"
#include "datamodel/v1/table_link.h"
#include "datamodel/v1/terminal.h"

namespace dataModel::v1 {

// The tables refer to one another by number rather than by pointer. Renumbering an object in one
// table therefore means changing the fields that name it in the others, such as DataElementId in a
// Port.
struct ConfigurationProject : Schema<ConfigurationProject> {
    // The only required row of the project. Every other table may be left out of a document.
    std::vector<MetadataEntry> Metadata;
    IdMap<DataElement> DataElements;
    // The seven IdMap<Class> members have the same C++ type, so the compiler does not notice when
    // one is passed or assigned in place of another.
    IdMap<Class> Components;
    IdMap<Class> TemporalToTemporalFrames;
    IdMap<Class> BlackChannelFrames;
    IdMap<Class> Services;
    IdMap<Class> Streams;
    std::vector<Schedule> Schedules;
    IdMap<Class> Timers;
    std::vector<Occurrence> Occurrences;
    // Kept beside Occurrences, not inside them: each setup names its occurrence through
    // OccurrenceId.
    std::vector<OccurrenceSetup> OccurrenceSetups;
    std::vector<Terminal> Terminals;
    std::vector<ItemGroup> ItemGroups;
    std::vector<TableLink> Links;
    std::vector<Report> Reports;
    std::vector<TerminalSetup> TerminalSetups;
    std::vector<ResponseDefinition> ResponseDefinitions;
    std::vector<SoftwareFeatureInterface> SoftwareFeatureInterfaces;
    std::vector<OccurrenceGroup> OccurrenceGroups;
    std::vector<OccurrenceStatusWord> OccurrenceStatusWords;
    IdMap<Class> ParallelingComponents;

    // Member and text are paired by hand. A row that joined &ConfigurationProject::Services to
    // "Streams" would still compile, because both members are IdMap<Class>. A new table needs both
    // a field above and a row here.
    static constexpr Row kRows[] = {
        required<&ConfigurationProject::Metadata>("Metadata"),
        optional<&ConfigurationProject::DataElements>("DataElements"),
        optional<&ConfigurationProject::Components>("Components"),
        optional<&ConfigurationProject::TemporalToTemporalFrames>("TemporalToTemporalFrames"),
        optional<&ConfigurationProject::BlackChannelFrames>("BlackChannelFrames"),
        optional<&ConfigurationProject::Services>("Services"),
        optional<&ConfigurationProject::Streams>("Streams"),
        optional<&ConfigurationProject::Schedules>("Schedules"),
        optional<&ConfigurationProject::Timers>("Timers"),
        optional<&ConfigurationProject::Occurrences>("Occurrences"),
        optional<&ConfigurationProject::OccurrenceSetups>("OccurrenceSetups"),
        optional<&ConfigurationProject::Terminals>("Terminals"),
        optional<&ConfigurationProject::ItemGroups>("ItemGroups"),
        optional<&ConfigurationProject::Links>("Links"),
        optional<&ConfigurationProject::Reports>("Reports"),
        optional<&ConfigurationProject::TerminalSetups>("TerminalSetups"),
        optional<&ConfigurationProject::ResponseDefinitions>("ResponseDefinitions"),
        optional<&ConfigurationProject::SoftwareFeatureInterfaces>("SoftwareFeatureInterfaces"),
        optional<&ConfigurationProject::OccurrenceGroups>("OccurrenceGroups"),
        optional<&ConfigurationProject::OccurrenceStatusWords>("OccurrenceStatusWords"),
        optional<&ConfigurationProject::ParallelingComponents>("ParallelingComponents"),
    };
};

}  // namespace dataModel::v1
