// What a node with a data model can give the storage handler. Fallback mode has none of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cmb/serialize/uid.h"

namespace ds::nodemappinghelper {

class NodeMappingHelper {
public:
    virtual ~NodeMappingHelper() = default;

    // `UID_DEFAULT_NODE` stands for this node. 0 for a node that is not known.
    [[nodiscard]] virtual std::uint16_t slotOf(const cmb::Uid& node) const = 0;
};

}  // namespace ds::nodemappinghelper

namespace ds::storagehandler {

class IFileBackup {
public:
    virtual ~IFileBackup() = default;

    // On a thread of its own, when the service starts.
    virtual void run() = 0;
};

class IDataModelAccess {
public:
    virtual ~IDataModelAccess() = default;

    // The files of `slot` have been erased.
    virtual void updateFile(const std::string& path, std::uint16_t slot, std::uint16_t ownSlot) = 0;
};

struct Collaborators {
    std::unique_ptr<IFileBackup> fileBackup;
    // Both or neither.
    std::unique_ptr<IDataModelAccess> dataModelAccess;
    std::unique_ptr<nodemappinghelper::NodeMappingHelper> nodeMappingHelper;
};

}  // namespace ds::storagehandler
