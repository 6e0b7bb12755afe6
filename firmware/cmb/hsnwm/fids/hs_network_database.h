// What this node knows of the network: the nodes with their FIDs, and the links between them. The protocols report to
// it, and it passes their reports on to the handlers. Nothing is stored across a restart.
#pragma once

#include <functional>
#include <map>

#include "cmb/hsnwm/fids/shared_fid_plan.h"

namespace dataModel::v1 {
struct FidAllocationProject;
struct NodeProject;
}  // namespace dataModel::v1

namespace cmb::hsnwm {

class HsNetworkDatabase {
public:
    // Any may be empty. What one throws reaches the caller of the `process` operation.
    struct Handlers {
        std::function<void(const NeighbourLink&)> linkDetected;
        std::function<void(const Uid&)> nodeDiscovered;
        std::function<void(const Uid&, FidRange)> routesAnnounced;
        std::function<void(const Uid&)> otherNodeRestarted;
    };

    // More than all areas together have FIDs for.
    static constexpr std::size_t kMaxLinks = 1024;

    HsNetworkDatabase(const Uid& localNode, LoggerPtr logger, const dataModel::v1::NodeProject* nodeProject = nullptr,
                      const dataModel::v1::FidAllocationProject* fidAllocationProject = nullptr);

    Handlers& handlers() { return mHandlers; }

    [[nodiscard]] const std::map<Uid, HsNetworkNode>& getNodes() const { return mNodes; }
    [[nodiscard]] bool isNodeDiscovered(const Uid& node) const;
    // Throws std::out_of_range for a node without a record.
    [[nodiscard]] const HsNetworkNode& getNodeInfo(const Uid& node) const;
    // Empty for a node without a record. Throws std::out_of_range for a topic beyond the last.
    [[nodiscard]] FidRange getSharedFids(const Uid& node, SharedFidTopic topic) const;
    // 0 if the project gave it none.
    [[nodiscard]] std::uint16_t getProjectNodeNumber(const Uid& node) const;
    [[nodiscard]] bool isExternalAreaNodeDiscovered() const { return mExternalAreaNodeSeen; }
    [[nodiscard]] bool hasAggregatorInVerticalArea() const;
    // The latest report for each source and neighbour, oldest first.
    [[nodiscard]] const std::vector<NeighbourLink>& getNeighbourLinks() const { return mLinks; }

    void processTopologyDetection(const NeighbourLink& link);
    void processRoutesAnnounced(const Uid& node, FidRange range) const;
    void processOtherNodeRestarted(const Uid& node) const;
    // Numbers that are known already stay.
    void updateNetworkNodes(const dataModel::v1::NodeProject& project);

    // A node that asks as it did before keeps its FIDs. If the area is exhausted, the node is left without a record.
    void processNodeDiscovery(const Uid& node, std::uint16_t count, std::uint32_t capabilities, const TopicList& topics,
                              FidRangeArea area);
    // Records what another node allocated.
    void updateDatabase(const Uid& node, HsNetworkNode record);
    // Closes the gaps between the private ranges of the discovered nodes. The caller allocates the shared FIDs anew.
    void reallocateFids();
    SharedFidPlan& sharedFidPlan() { return mSharedFidPlan; }

private:
    void loadAllocations(const dataModel::v1::FidAllocationProject& project);
    void forgetLinksOf(const Uid& node);

    void resetAreas();
    std::uint16_t& nextFidOf(FidRangeArea area) { return mNextFid.at(static_cast<std::size_t>(area)); }
    [[nodiscard]] FidRange takeFids(FidRangeArea area, unsigned count);
    [[nodiscard]] bool stillFits(const HsNetworkNode& record, std::uint16_t count, std::uint32_t capabilities,
                                 const TopicList& topics, FidRangeArea area) const;
    void logSharedFids(const Uid& node, const SharedFidTable& table) const;
    void notifyDiscovered(const Uid& node) const;

    Uid mLocalNode;
    LoggerPtr mLogger;
    Handlers mHandlers;
    std::map<Uid, HsNetworkNode> mNodes;
    std::vector<NeighbourLink> mLinks;
    std::map<Uid, std::uint16_t> mProjectNodeNumbers;
    SharedFidPlan mSharedFidPlan;
    std::array<std::uint16_t, kAreaFids.size()> mNextFid{};
    bool mExternalAreaNodeSeen = false;
};

}  // namespace cmb::hsnwm
