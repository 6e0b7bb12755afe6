#include "cmb/hsnwm/fids/hs_network_database.h"

#include "datamodel/v1/network_projects.h"

namespace cmb::hsnwm {

HsNetworkDatabase::HsNetworkDatabase(const Uid& localNode, LoggerPtr logger,
                                     const dataModel::v1::NodeProject* nodeProject,
                                     const dataModel::v1::FidAllocationProject* fidAllocationProject)
    : mLocalNode(localNode), mLogger(std::move(logger)), mSharedFidPlan(mLogger) {
    resetAreas();
    if (nodeProject != nullptr) {
        updateNetworkNodes(*nodeProject);
    }
    if (fidAllocationProject != nullptr) {
        loadAllocations(*fidAllocationProject);
    }
}

bool HsNetworkDatabase::isNodeDiscovered(const Uid& node) const {
    return mNodes.contains(node) && mNodes.at(node).discovered;
}

const HsNetworkNode& HsNetworkDatabase::getNodeInfo(const Uid& node) const {
    mLogger->makeLine1() << "HsNetworkDatabase::getNodeInfo: " << node;
    return mNodes.at(node);
}

FidRange HsNetworkDatabase::getSharedFids(const Uid& node, SharedFidTopic topic) const {
    return mNodes.contains(node) ? mNodes.at(node).sharedFids.at(indexOf(topic)) : FidRange{};
}

std::uint16_t HsNetworkDatabase::getProjectNodeNumber(const Uid& node) const {
    return mProjectNodeNumbers.contains(node) ? mProjectNodeNumbers.at(node) : 0;
}

bool HsNetworkDatabase::hasAggregatorInVerticalArea() const {
    return std::any_of(mNodes.begin(), mNodes.end(), [](const auto& entry) {
        return fidsOf(FidRangeArea::Vertical).contains(entry.second.privateFids.first) && entry.second.hasAgr();
    });
}

void HsNetworkDatabase::processTopologyDetection(const NeighbourLink& link) {
    std::erase_if(mLinks, [&](const NeighbourLink& old) { return old.hasSameEnds(link); });
    if (mLinks.size() == kMaxLinks) {
        mLinks.erase(mLinks.begin());
    }
    mLinks.push_back(link);
    if (mHandlers.linkDetected) {
        mHandlers.linkDetected(link);
    }
}

void HsNetworkDatabase::processRoutesAnnounced(const Uid& node, FidRange range) const {
    if (mHandlers.routesAnnounced) {
        mHandlers.routesAnnounced(node, range);
    }
}

void HsNetworkDatabase::processOtherNodeRestarted(const Uid& node) const {
    if (mHandlers.otherNodeRestarted) {
        mHandlers.otherNodeRestarted(node);
    }
}

void HsNetworkDatabase::updateNetworkNodes(const dataModel::v1::NodeProject& project) {
    for (const dataModel::v1::Node& node : project.Nodes) {
        const Uid uid(node.Uid);
        if (std::uint16_t& number = mProjectNodeNumbers[uid]; number == 0) {
            number = static_cast<std::uint16_t>(node.Slot);
            mLogger->makeLine1() << "HsNetworkDatabase::HsNetworkDatabase-added:" << uid << "," << number;
        }
    }
}

void HsNetworkDatabase::loadAllocations(const dataModel::v1::FidAllocationProject& project) {
    for (const dataModel::v1::FidAllocation& allocation : project.Allocations) {
        HsNetworkNode record;
        record.privateFids = {allocation.FirstPrivate, allocation.LastPrivate};
        record.capabilities = allocation.Capabilities;
        for (const dataModel::v1::SharedFidAllocation& shared : allocation.SharedAllocations) {
            record.sharedFids.at(shared.Topic) = {shared.First, shared.Last};
            record.topics.push_back(static_cast<SharedFidTopic>(shared.Topic));
        }
        mNodes[Uid(allocation.Uid)] = std::move(record);

        std::uint16_t& next = nextFidOf(areaOf(allocation.LastPrivate));
        next = std::max(next, static_cast<std::uint16_t>(allocation.LastPrivate + 1));
    }
}

void HsNetworkDatabase::forgetLinksOf(const Uid& node) {
    std::erase_if(mLinks, [&](const NeighbourLink& link) { return link.srcUid == node; });
}

}  // namespace cmb::hsnwm
