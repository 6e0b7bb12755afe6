// The arguments of the service's configuration element (firmware/cmb/hsnwm/README.md).
#pragma once

#include "cmb/config/elements.h"
#include "cmb/hsnwm/fids/local_fid_store.h"
#include "cmb/hsnwm/hardware/hs_bus_port.h"

namespace cmb::hsnwm {

struct ServiceSettings {
    // Throws std::invalid_argument, with the service's `name` in its text, for what is missing or wrong.
    static ServiceSettings parse(const std::string& name, const config::IArgumentElement& config);

    NodeRole role = NodeRole::Follower;
    LocalFidStore::Requirements privateRequirements;
    LocalFidStore::SharedRequirements sharedRequirements;
    std::vector<PortSettings> ports;
    std::uint16_t multiPurposeFlags = 0;
    std::string muxStreamName;
};

}  // namespace cmb::hsnwm
