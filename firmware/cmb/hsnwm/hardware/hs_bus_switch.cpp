#include "cmb/hsnwm/hardware/hs_bus_switch.h"

#include <cinttypes>
#include <stdexcept>

#include "cc/text.h"

namespace cmb::hsnwm {

HsBusSwitch::HsBusSwitch() {
    if (!mBlock.isPresent()) {
        throw std::invalid_argument("HsBusSwitch constructor failure");
    }
    mBlock.clearFidTables();
}

void HsBusSwitch::setFidConfiguration(std::uint16_t fid, std::uint32_t forwardMask, std::uint32_t blockMask) {
    if (!mBlock.setForwardMask(fid, forwardMask)) {
        throw std::invalid_argument(cc::format("HsBusSwitch::setFidConfiguration(fid=%u, forwardMask=0x%08" PRIx32
                                               ", blockMask=0x%08" PRIx32 ") failed setting forwardMask!",
                                               fid, forwardMask, blockMask));
    }
    if (!mBlock.setBlockMask(fid, blockMask)) {
        throw std::invalid_argument(cc::format("HsBusSwitch::setFidConfiguration(fid=%u, forwardMask=0x%08" PRIx32
                                               ", blockMask=0x%08" PRIx32 ") failed setting blockMask!",
                                               fid, forwardMask, blockMask));
    }
}

void checkHsBusBridge() {
    if (!CalHsBusBridge().isPresent()) {
        throw std::invalid_argument("HsBusBridge constructor failure");
    }
}

}  // namespace cmb::hsnwm
