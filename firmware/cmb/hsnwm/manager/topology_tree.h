// Grows a tree from the links that are reported, in whatever order they come. No node ever leaves it.
#pragma once

#include <optional>

#include "cmb/hsnwm/fids/hs_network_database.h"
#include "cmb/hsnwm/topology.h"

namespace cmb::hsnwm {

class TopologyTree {
public:
    using Edges = std::vector<Topology::Edge>;

    // Anyone on the bus can report links. The oldest pending one is forgotten, and a full tree takes no more.
    static constexpr std::size_t kMaxPendingLinks = 256;
    static constexpr std::size_t kMaxEdges = HsNetworkDatabase::kMaxLinks;

    TopologyTree(const Uid& root, const HsNetworkDatabase& database, LoggerPtr logger);

    [[nodiscard]] const Topology& topology() const { return mTopology; }

    // Answers the edges that are new or changed. A link stays pending while neither of its ends is in the tree, and
    // also if it cannot be placed, which is logged.
    [[nodiscard]] Edges add(const NeighbourLink& link);

private:
    void enqueue(const NeighbourLink& link);
    [[nodiscard]] bool place(const NeighbourLink& link, Edges& newEdges);
    void attach(const NeighbourLink& link, Edges& newEdges);
    void updateEdge(const NeighbourLink& link, Edges& newEdges);
    // `finding` is the whole line up to the new FID.
    [[nodiscard]] bool hasNewFid(const Uid& node, std::uint16_t fid, const char* finding) const;
    [[nodiscard]] Topology::Edge withCurrentFids(Topology::Edge edge) const;
    void addEdge(const Topology::Edge& edge, Edges& newEdges);

    [[nodiscard]] bool contains(const Uid& node) const { return node == mTopology.root || mParents.contains(node); }
    [[nodiscard]] bool isChild(const Uid& node, const Uid& parent) const;

    const HsNetworkDatabase& mDatabase;
    LoggerPtr mLogger;
    Topology mTopology;
    std::map<Uid, Uid> mParents;
    std::vector<NeighbourLink> mPending;
};

}  // namespace cmb::hsnwm
