// What a project can tell the HS-bus network database in advance. No document is read into these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/v1/node.h"

namespace dataModel::v1 {

// A node is identified by its Uid text; its Slot is its 16-bit node number.
struct NodeProject {
    std::vector<Node> Nodes;
};

struct SharedFidAllocation {
    std::uint8_t Topic = 0;
    std::uint16_t First = 0;
    std::uint16_t Last = 0;
};

// The function ids that are set aside for one node.
struct FidAllocation {
    std::string Uid;
    std::uint16_t FirstPrivate = 0;
    std::uint16_t LastPrivate = 0;
    std::uint32_t Capabilities = 0;
    std::vector<SharedFidAllocation> SharedAllocations;
};

struct FidAllocationProject {
    std::vector<FidAllocation> Allocations;
};

}  // namespace dataModel::v1
