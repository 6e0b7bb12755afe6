// A node of the HS-bus network, with its files and mappings.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// The original checksum and size are required, the modified pair is optional and starts at 0. The
// checksums are held in long long, which takes every unsigned 32-bit value without turning it
// negative.
struct File : Schema<File> {
    long long FilePathIdentifier = 0;
    long long FileIndex = 0;
    std::string LocalFileName;
    long long OriginalCrc = 0;
    long long OriginalSize = 0;
    long long ModifiedCrc = 0;
    long long ModifiedSize = 0;
    std::string SchemaType;
    std::string SchemaSubtype;

    static constexpr Row kRows[] = {
        required<&File::FilePathIdentifier>("FilePathIdentifier"),
        required<&File::FileIndex>("FileIndex"),
        required<&File::LocalFileName>("LocalFileName"),
        required<&File::OriginalCrc>("OriginalCrc"),
        required<&File::OriginalSize>("OriginalSize"),
        optional<&File::ModifiedCrc>("ModifiedCrc"),
        optional<&File::ModifiedSize>("ModifiedSize"),
        optional<&File::SchemaType>("SchemaType"),
        optional<&File::SchemaSubtype>("SchemaSubtype"),
    };
};

// Both ends are required, so an entry is always a full pair. It has no key row.
struct IdMapping : Schema<IdMapping> {
    long long OriginalId = 0;
    long long ModifiedId = 0;

    static constexpr Row kRows[] = {
        required<&IdMapping::OriginalId>("OriginalId"),
        required<&IdMapping::ModifiedId>("ModifiedId"),
    };
};

// The queue is named by number, while the link is named by text.
struct T2tLinkMapping : Schema<T2tLinkMapping> {
    std::string LinkName;
    long long QueueId = 0;
    long long AllocatedFrameCount = 0;

    static constexpr Row kRows[] = {
        required<&T2tLinkMapping::LinkName>("LinkName"),
        required<&T2tLinkMapping::QueueId>("QueueId"),
        required<&T2tLinkMapping::AllocatedFrameCount>("AllocatedFrameCount"),
    };
};

// Uid identifies the node but is an ordinary required row, not a key row. FidAllocation in the
// network projects names its node by the same kind of text.
struct Node : Schema<Node> {
    std::string Uid;
    // Wider than the 16-bit node number that it carries. The field itself would hold 70000, which
    // becomes 4464 when cast to std::uint16_t, so check the range before narrowing.
    long long Slot = 0;
    long long Type = 0;
    std::string LocalFolderPath;
    std::vector<File> Files;
    // The two limits are independent optional rows, so one may be given without the other, and the
    // struct does not check that the minimum is the smaller.
    long long MinReservedId = 0;
    long long MaxReservedId = 0;
    std::vector<IdMapping> IdMappings;
    std::vector<T2tLinkMapping> T2tLinkMappings;
    long long ExposedAsSlot = 0;
    long long Status = 0;

    static constexpr Row kRows[] = {
        required<&Node::Uid>("Uid"),
        required<&Node::Slot>("Slot"),
        required<&Node::Type>("Type"),
        optional<&Node::LocalFolderPath>("LocalFolderPath"),
        optional<&Node::Files>("Files"),
        optional<&Node::MinReservedId>("MinReservedId"),
        optional<&Node::MaxReservedId>("MaxReservedId"),
        optional<&Node::IdMappings>("IdMappings"),
        optional<&Node::T2tLinkMappings>("T2tLinkMappings"),
        optional<&Node::ExposedAsSlot>("ExposedAsSlot"),
        optional<&Node::Status>("Status"),
    };
};

}  // namespace dataModel::v1
