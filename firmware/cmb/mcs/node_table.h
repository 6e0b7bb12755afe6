// The routes that this node holds.
#pragma once

#include <map>

#include "cmb/mcs/node_messages.h"
#include "cmb/mim/route/route_handle.h"

namespace cmb::mcs {

// A channel that is not known is an empty pointer, which `idOf` reads as 0.
struct NodeData {
    // The handle stays.
    void update(mim::ChannelPtr host, mim::ChannelPtr local, mim::NodeConnectionState newState) {
        hostNodeAdr = std::move(host);
        localNodeAdr = std::move(local);
        state = newState;
    }

    [[nodiscard]] MsgNodeTable::NodeData ids() const { return {idOf(hostNodeAdr), idOf(localNodeAdr), state}; }

    mim::ChannelPtr hostNodeAdr{};
    mim::ChannelPtr localNodeAdr{};
    mim::NodeConnectionState state{};
    std::unique_ptr<mim::MimRouteHandle> routeHandle{};
};

struct NodeTable {
    // The peer whose address is that of this node's host; `UID_ZERO` without one.
    [[nodiscard]] Uid findHost() const {
        for (const auto& [node, data] : NodeMap) {
            if (idOf(data.localNodeAdr) == idOf(mHostNode.second.hostNodeAdr)) {
                return node;
            }
        }
        return UID_ZERO;
    }

    [[nodiscard]] MsgNodeTable::NodeTable ids() const {
        MsgNodeTable::NodeTable table{{}, {mHostNode.first, mHostNode.second.ids()}};
        for (const auto& [node, data] : NodeMap) {
            table.NodeMap.emplace(node, data.ids());
        }
        return table;
    }

    std::map<Uid, NodeData> NodeMap;
    // This node's own route to its host, under this node's Uid.
    std::pair<Uid, NodeData> mHostNode;
};

}  // namespace cmb::mcs
