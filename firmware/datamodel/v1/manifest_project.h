// The version manifest, and the metadata that heads every document.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// Every row is optional, even the key, which is the only optional key among these structs. Code
// that reads an entry has to cope with an empty Value and a Code of 0.
struct ManifestEntry : Schema<ManifestEntry> {
    std::string Value;
    long long Code = 0;
    std::vector<long long> Groups;
    std::string Name;

    static constexpr Row kRows[] = {
        optional<&ManifestEntry::Value>("Value"),
        optionalKey<&ManifestEntry::Code>("Code"),
        optional<&ManifestEntry::Groups>("Groups"),
        optional<&ManifestEntry::Name>("Name"),
    };
};

// Type and subtype are both required. The manifest nested here is separate from the one that
// ManifestProject holds at its top level.
struct MetadataEntry : Schema<MetadataEntry> {
    std::string SchemaType;
    std::string SchemaSubtype;
    std::vector<ManifestEntry> Manifest;
    std::string FileNameSuffix;

    static constexpr Row kRows[] = {
        required<&MetadataEntry::SchemaType>("SchemaType"),
        required<&MetadataEntry::SchemaSubtype>("SchemaSubtype"),
        optional<&MetadataEntry::Manifest>("Manifest"),
        optional<&MetadataEntry::FileNameSuffix>("FileNameSuffix"),
    };
};

// Metadata is required here as in ConfigurationProject, and both use the same MetadataEntry, so a
// change to that struct affects both roots.
struct ManifestProject : Schema<ManifestProject> {
    std::vector<MetadataEntry> Metadata;
    std::vector<ManifestEntry> Manifest;

    static constexpr Row kRows[] = {
        required<&ManifestProject::Metadata>("Metadata"),
        optional<&ManifestProject::Manifest>("Manifest"),
    };
};

}  // namespace dataModel::v1
