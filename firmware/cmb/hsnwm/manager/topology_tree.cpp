#include "cmb/hsnwm/manager/topology_tree.h"

#include <stdexcept>

#include "cc/text.h"
#include "cmb/async/guarded.h"

namespace cmb::hsnwm {

TopologyTree::TopologyTree(const Uid& root, const HsNetworkDatabase& database, LoggerPtr logger)
    : mDatabase(database), mLogger(std::move(logger)), mTopology{root, {}} {}

TopologyTree::Edges TopologyTree::add(const NeighbourLink& link) {
    enqueue(link);
    Edges newEdges;
    std::size_t edgesBefore = 0;
    do {
        edgesBefore = newEdges.size();
        for (auto pending = mPending.begin(); pending != mPending.end();) {
            bool placed = false;
            async::runGuarded(*mLogger, "Error in NetworkManager topology tree generation: ", [&] {
                placed = place(*pending, newEdges);
            });
            pending = placed ? mPending.erase(pending) : std::next(pending);
        }
    } while (newEdges.size() != edgesBefore);
    return newEdges;
}

void TopologyTree::enqueue(const NeighbourLink& link) {
    std::erase_if(mPending, [&](const NeighbourLink& old) { return old.hasSameEnds(link); });
    if (mPending.size() == kMaxPendingLinks) {
        mPending.erase(mPending.begin());
    }
    mPending.push_back(link);
}

bool TopologyTree::place(const NeighbourLink& link, Edges& newEdges) {
    const bool hasSource = contains(link.srcUid);
    const bool hasNeighbour = contains(link.dstUid);
    if (hasSource && hasNeighbour) {
        updateEdge(isChild(link.srcUid, link.dstUid) ? link.reversed() : link, newEdges);
    } else if (hasSource || hasNeighbour) {
        attach(hasSource ? link : link.reversed(), newEdges);
    }
    return hasSource || hasNeighbour;
}

void TopologyTree::attach(const NeighbourLink& link, Edges& newEdges) {
    if (mParents.size() == kMaxEdges) {
        mLogger->makeLine5() << "NetworkManager topology is full, dropping node " << link.dstUid;
        return;
    }
    addEdge(withCurrentFids({.parentId = link.srcUid == mTopology.root ? UID_ALL_ONES : mParents.at(link.srcUid),
                             .srcId = link.srcUid,
                             .srcPort = link.srcPort,
                             .srcSubPort = link.srcSubPort,
                             .dstId = link.dstUid,
                             .dir = link.srcDir,
                             .disc = link.disc}),
            newEdges);
}

void TopologyTree::updateEdge(const NeighbourLink& link, Edges& newEdges) {
    if (!isChild(link.dstUid, link.srcUid)) {
        throw std::invalid_argument(
            cc::concat("Detected loop in topology: source=", link.srcUid, ", neighbour=", link.dstUid));
    }
    std::set<Topology::Edge>& edges = mTopology.edges.at(link.srcUid);
    const auto old = std::find_if(edges.begin(), edges.end(), [&](auto& edge) { return edge.dstId == link.dstUid; });
    if (old == edges.end()) {
        throw std::invalid_argument(cc::concat("Nodes are neighbours, but no edge exists between source=", link.srcUid,
                                               " and neighbour=", link.dstUid));
    }
    mLogger->makeLine1() << "updateEdge edge=" << old->str();

    const bool srcChanged =
        (link.disc & kSrcDiscovered) != 0 && hasNewFid(old->srcId, old->srcFid, "updateEdge found new srdFid=");
    const bool dstChanged =
        (link.disc & kDstDiscovered) != 0 && hasNewFid(old->dstId, old->dstFid, "updateEdge found new dstFid=");
    if (srcChanged || dstChanged) {
        Topology::Edge edge = *old;
        edge.disc = link.disc;
        edge = withCurrentFids(edge);
        edges.erase(old);
        addEdge(edge, newEdges);
    }
}

bool TopologyTree::hasNewFid(const Uid& node, std::uint16_t fid, const char* finding) const {
    const HsNetworkNode& record = mDatabase.getNodeInfo(node);
    if (record.privateFids.first == fid) {
        return false;
    }
    mLogger->makeLine1() << finding << record.privateFids.first << " for " << record.str();
    return true;
}

Topology::Edge TopologyTree::withCurrentFids(Topology::Edge edge) const {
    const HsNetworkNode unknown;
    const HsNetworkNode& src = (edge.disc & kSrcDiscovered) != 0 ? mDatabase.getNodeInfo(edge.srcId) : unknown;
    const HsNetworkNode& dst = (edge.disc & kDstDiscovered) != 0 ? mDatabase.getNodeInfo(edge.dstId) : unknown;
    edge.srcFid = src.privateFids.first;
    edge.dstFid = dst.privateFids.first;
    edge.dstMhc = dst.hasMhc();
    return edge;
}

void TopologyTree::addEdge(const Topology::Edge& edge, Edges& newEdges) {
    mTopology.edges[edge.srcId].insert(edge);
    mParents[edge.dstId] = edge.srcId;
    newEdges.push_back(edge);
}

bool TopologyTree::isChild(const Uid& node, const Uid& parent) const {
    return mParents.contains(node) && mParents.at(node) == parent;
}

}  // namespace cmb::hsnwm
