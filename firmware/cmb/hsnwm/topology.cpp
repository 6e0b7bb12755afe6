#include "cmb/hsnwm/topology.h"

#include "cc/text.h"

namespace cmb::hsnwm {

bool Topology::Edge::operator<(const Edge& other) const {
    const auto key = [](const Edge& edge) {
        return std::tie(edge.srcPort, edge.srcSubPort, edge.dstId, edge.srcId, edge.srcFid, edge.dstFid, edge.dstMhc,
                        edge.dir, edge.parentId, edge.disc);
    };
    return key(*this) < key(other);
}

std::string Topology::Edge::str() const {
    constexpr std::array kDiscNames{"NO", "SRC", "DST", "BOTH"};
    return cc::concat(
        "Edge(parentId=", parentId, ", disc=", disc < kDiscNames.size() ? kDiscNames[disc] : kDiscNames.back(),
        ", srcId=", srcId, ", srcFid=", srcFid, ", srcPort=", +srcPort, ", srcSubPort=", +srcSubPort, ", dstId=", dstId,
        ", dstFid=", dstFid, ", dstMhc=", dstMhc ? "yes" : "no", ", dir=", static_cast<unsigned>(dir), ")");
}

}  // namespace cmb::hsnwm
