#include "cmb/hsnwm/types.h"

#include "cc/text.h"

namespace cmb::hsnwm {

NeighbourLink NeighbourLink::reversed() const {
    const bool oneEnd = disc == kSrcDiscovered || disc == kDstDiscovered;
    const auto otherDisc = static_cast<std::uint8_t>(oneEnd ? disc ^ (kSrcDiscovered | kDstDiscovered) : disc);
    return {dstUid, srcUid, dstPort, srcPort, dstSubPort, srcSubPort, dstDir, srcDir, otherDisc};
}

std::string NeighbourLink::str() const {
    constexpr std::array kDiscNames{"NEITHER", "SRC", "DST", "BOTH"};
    return cc::concat("NeighbourLink(srcUid=", srcUid, ", dstUid=", dstUid, ", srcPort=", +srcPort,
                      ", dstPort=", +dstPort, ", srcSubPort=", +srcSubPort, ", dstSubPort=", +dstSubPort,
                      ", srcDir=", static_cast<unsigned>(srcDir), ", dstDir=", static_cast<unsigned>(dstDir),
                      ", disc=", disc < kDiscNames.size() ? kDiscNames[disc] : kDiscNames.back());
}

std::string HsNetworkNode::str() const {
    const auto yesNo = [](bool value) { return value ? "True" : "False"; };
    std::string shared;
    for (const FidRange& range : sharedFids) {
        shared += cc::concat(shared.empty() ? "(" : ", (", range.first, "-", range.last, ")");
    }
    std::string topicNumbers;
    for (const SharedFidTopic topic : topics) {
        topicNumbers += cc::concat(topicNumbers.empty() ? "" : ", ", indexOf(topic));
    }
    return cc::concat("HsNetworkNode{", privateFids, ", sharedFids=[", shared, "], mhc=", yesNo(hasMhc()),
                      ", pdc=", yesNo(hasPdc()), ", agr=", yesNo(hasAgr()), ", shared fid topics=[", topicNumbers,
                      "], discovered=", discovered ? "true" : "false", "}");
}

}  // namespace cmb::hsnwm
