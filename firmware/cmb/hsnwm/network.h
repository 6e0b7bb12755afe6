// The parts of one node's network management, built over its hardware and wired to each other.
#pragma once

#include "cmb/hsnwm/protocols/node_discovery.h"
#include "cmb/hsnwm/protocols/path_delay_compensation.h"
#include "cmb/hsnwm/protocols/route_learning.h"
#include "cmb/hsnwm/protocols/topology_detection.h"

namespace cmb::hsnwm {

struct NodeHardware {
    std::unique_ptr<IPortControl> ports;
    std::unique_ptr<IHsBusSwitch> hsBusSwitch;
    std::unique_ptr<IHsNetworkTime> time;
};

struct Network {
    Network(const ProtocolContext& context, NodeHardware hardware, LocalFidStore localFids)
        : role(context.role),
          localNode(context.localNode),
          ports(std::move(hardware.ports)),
          timeSync(context.logger, role, std::move(hardware.time), *ports),
          store(std::move(localFids)),
          database(localNode, context.logger),
          routes(context.logger, std::move(hardware.hsBusSwitch), *ports),
          routeLearning(context, routes, database),
          pathDelay(context, timeSync),
          discovery(context, database, store, *ports),
          topologyDetection(context, database, timeSync, *ports) {}

    // In the order in which they start and stop.
    std::array<NetworkManagementProtocol*, 4> protocols() {
        return {&routeLearning, &discovery, &pathDelay, &topologyDetection};
    }

    const NodeRole role;
    const Uid localNode;
    const std::unique_ptr<IPortControl> ports;
    TimeSyncControl timeSync;
    LocalFidStore store;
    HsNetworkDatabase database;
    FidRouteControl routes;
    RouteLearning routeLearning;
    PathDelayCompensation pathDelay;
    NodeDiscovery discovery;
    TopologyDetection topologyDetection;
};

}  // namespace cmb::hsnwm
