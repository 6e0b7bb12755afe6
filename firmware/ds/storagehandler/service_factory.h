// Builds the storage handler as fallback mode uses it: on the controller EEPROM and the board's volumes.
#pragma once

#include "cc/syslog/syslog.h"
#include "cmb/async/async_timer.h"
#include "cmb/async/service.h"

namespace ds::storagehandler {

struct StorageHandlerServiceMinCodeFactory {
    // Throws std::invalid_argument when the I2C bus is not initialised.
    static std::unique_ptr<cmb::async::IService> create(cmb::mim::IMim& mim, cc::syslog::ISyslog& syslog,
                                                        const cmb::mim::ChannelPtr& managementChannel,
                                                        cmb::async::IAsyncTimerProvider& timers,
                                                        const std::string& name);
};

}  // namespace ds::storagehandler
