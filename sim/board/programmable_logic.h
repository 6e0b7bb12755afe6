// The programmable logic with its way in, from the settings "fuses" and "logic".
#pragma once

#include "sim/board/settings.h"
#include "sim/devices/design_id.h"
#include "sim/devices/device_configuration.h"

namespace sim {

struct ProgrammableLogic {
    ProgrammableLogic(Machine& machine, const Settings& settings);

    DeviceConfiguration configuration;
    DesignId designId;
};

}  // namespace sim
