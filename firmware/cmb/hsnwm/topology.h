// The tree of nodes as seen from its root, in the form in which it travels in messages.
#pragma once

#include <map>
#include <set>

#include "cmb/hsnwm/types.h"

namespace cmb::hsnwm {

struct Topology {
    // Leads away from the root, from `srcId` to `dstId`. The FID of an end that is not discovered is 0.
    struct Edge {
        static auto fields(auto& self) {
            return std::tie(self.parentId, self.srcId, self.srcFid, self.srcPort, self.srcSubPort, self.dstId,
                            self.dstFid, self.dstMhc, self.dir, self.disc);
        }

        bool operator<(const Edge& other) const;
        [[nodiscard]] std::string str() const;

        // The parent of `srcId`; all ones for the root.
        Uid parentId;
        Uid srcId;
        std::uint16_t srcFid = 0;
        CalHsBusPortId_t srcPort = 0;
        std::uint8_t srcSubPort = 0;
        Uid dstId;
        std::uint16_t dstFid = 0;
        bool dstMhc = false;
        TopologyDirection dir = TopologyDirection::N;
        std::uint8_t disc = 0;
    };

    static auto fields(auto& self) { return std::tie(self.root, self.edges); }

    Uid root;
    // By their source.
    std::map<Uid, std::set<Edge>> edges;
};

}  // namespace cmb::hsnwm
