// The half of the database that hands out private FIDs.
#include "cmb/hsnwm/fids/hs_network_database.h"

namespace cmb::hsnwm {

void HsNetworkDatabase::processNodeDiscovery(const Uid& node, std::uint16_t count, std::uint32_t capabilities,
                                             const TopicList& topics, FidRangeArea area) {
    mLogger->makeLine2() << "processNodeDiscovery " << node << " requested " << count << " private fids for direction "
                         << static_cast<unsigned>(area);
    mExternalAreaNodeSeen = mExternalAreaNodeSeen || (area == FidRangeArea::External && node != mLocalNode);

    if (const auto known = mNodes.find(node); known == mNodes.end()) {
        mLogger->makeLine2() << "processNodeDiscovery " << node << " NO fids exist. Giving new!";
    } else {
        forgetLinksOf(node);
        if (stillFits(known->second, count, capabilities, topics, area)) {
            known->second.discovered = true;
            mLogger->makeLine2() << "processNodeDiscovery " << node << " fids exist. Returning those";
            notifyDiscovered(node);
            return;
        }
        mNodes.erase(known);
    }

    const FidRange range = takeFids(area, count);
    if (range.isNone()) {
        mLogger->makeLine5() << "HsNetworkDatabase: Not enough FIDs available for node " << node;
        return;
    }
    mLogger->makeLine2() << "processNodeDiscovery " << node << " got FidRange(" << range.first << "," << range.last
                         << ")";
    const SharedFidTable shared =
        mSharedFidPlan.findSharedFidAllocations(node, sharedFidCount(capabilities), topics, SharedFidPlan::kNoSlot);
    logSharedFids(node, shared);
    mNodes[node] = {range, shared, capabilities, topics, true};
    mLogger->makeLine1() << "HsNetworkDatabase: Private FID range " << range.first << "..." << range.last
                         << " assigned to node " << node;
    notifyDiscovered(node);
}

bool HsNetworkDatabase::stillFits(const HsNetworkNode& record, std::uint16_t count, std::uint32_t capabilities,
                                  const TopicList& topics, FidRangeArea area) const {
    constexpr std::uint32_t kKnownCapabilities = kCapabilityPdc | kCapabilityMhc | kCapabilityAgr;
    const std::pair<bool, const char*> changes[] = {
        {record.privateFids.size() != count, " is requesting a changed number of private FIDs"},
        {((record.capabilities ^ capabilities) & kKnownCapabilities) != 0,
         " is indicating changed MHC/PDC/AGR capabilities"},
        {!topics.empty() && topics != record.topics, " is indicating changed shared FID topics"},
        {areaOf(record.privateFids.first) != area, " is requesting private FIDs from a different range"},
    };
    bool fits = true;
    for (const auto& [changed, text] : changes) {
        if (changed) {
            mLogger->makeLine2() << "HsNetworkDatabase: Node " << record.str() << text;
            fits = false;
        }
    }
    return fits;
}

FidRange HsNetworkDatabase::takeFids(FidRangeArea area, unsigned count) {
    std::uint16_t& next = nextFidOf(area);
    if (next + count - 1 > fidsOf(area).last) {
        return {};
    }
    const FidRange range = FidRange::of(next, count);
    next = static_cast<std::uint16_t>(next + count);
    return range;
}

void HsNetworkDatabase::updateDatabase(const Uid& node, HsNetworkNode record) {
    mLogger->makeLine2() << "HsNetworkDatabase: updateDatabase: Add Private FID range " << record.privateFids.first
                         << "..." << record.privateFids.last << " assigned to node " << node;
    record.discovered = true;
    mNodes[node] = std::move(record);
    forgetLinksOf(node);

    for (const auto& [uid, known] : mNodes) {
        mLogger->makeLine1() << "Node: " << uid;
        mLogger->makeLine1() << "Node fid range: " << known.privateFids.first << " - " << known.privateFids.last;
        for (unsigned topic = 0; const FidRange& range : known.sharedFids) {
            mLogger->makeLine1() << "Node Topic: " << topic++ << " range: " << range.first << "-" << range.last;
        }
    }
}

void HsNetworkDatabase::reallocateFids() {
    constexpr std::uint16_t kLastMovableFid = 799;
    resetAreas();
    mSharedFidPlan.reset();
    for (auto& [uid, record] : mNodes) {
        if (record.discovered && record.privateFids.first <= kLastMovableFid) {
            std::uint16_t& next = nextFidOf(areaOf(record.privateFids.first));
            record.privateFids = FidRange::of(next, record.privateFids.size());
            next = static_cast<std::uint16_t>(record.privateFids.last + 1);
        }
    }
}

void HsNetworkDatabase::resetAreas() {
    std::transform(kAreaFids.begin(), kAreaFids.end(), mNextFid.begin(), [](FidRange area) { return area.first; });
}

void HsNetworkDatabase::logSharedFids(const Uid& node, const SharedFidTable& table) const {
    auto line = mLogger->makeLine1();
    line << "SharedFids(uid=" << node;
    for (const FidRange& range : table) {
        line << (&range == table.data() ? "[" : ",[") << range.first << "," << range.last << "]";
    }
    line << ")";
}

void HsNetworkDatabase::notifyDiscovered(const Uid& node) const {
    if (mHandlers.nodeDiscovered) {
        mHandlers.nodeDiscovered(node);
    }
}

}  // namespace cmb::hsnwm
