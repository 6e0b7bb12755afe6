#include "cmb/hsnwm/hardware/hs_bus_port.h"

#include <stdexcept>

#include "cc/text.h"

namespace cmb::hsnwm {
namespace {

CalHsBusPort::Speed chooseSpeed(cc::syslog::ILogger& logger, std::uint16_t configured, std::uint16_t boardLinkSpeed) {
    switch (configured != 0 ? configured : boardLinkSpeed) {
        case 100: return CalHsBusPort::Speed::Mbit100;
        case 200: return CalHsBusPort::Speed::Mbit200;
        default: break;
    }
    if (configured != 0) {
        throw std::invalid_argument("HsBusPort constructor failure, incorrect speed");
    }
    logger.makeLine5() << "Failed to read hsbus link speed value from EEPROM, using 100MB";
    return CalHsBusPort::Speed::Mbit100;
}

}  // namespace

HsBusPort::HsBusPort(cc::syslog::ILogger& logger, PortSettings settings, std::uint16_t boardLinkSpeed)
    : mSettings(std::move(settings)) {
    if (mSettings.isInput()) {
        return;
    }
    if (mSettings.direction == TopologyDirection::INTERNAL) {
        throw std::runtime_error("Couldn't create CalHsBusUartBridge");
    }
    const CalHsBusPort::Speed speed = chooseSpeed(logger, mSettings.linkSpeed, boardLinkSpeed);
    openBlock();
    mBlock->setSpeed(speed);
    setEnabled(mSettings.enabled);
    setUplink(true);
}

void HsBusPort::openBlock() {
    if (mSettings.id != cal::hsbus::kPortUp) {
        throw std::runtime_error(cc::concat("HsBusPort failed creating CalHsBusPort(name= ", mSettings.name,
                                            ", id = ", +mSettings.id, ") "));
    }
    if (!mBlock.emplace().isPresent()) {
        throw std::runtime_error(cc::concat("Invalid HsBusPort - failed creating CalHsBusPort(name= ", mSettings.name,
                                            ", id = ", +mSettings.id, ") "));
    }
}

void HsBusPort::setEnabled(bool enabled) {
    if (mBlock && enabled) {
        mBlock->enable();
    } else if (mBlock) {
        mBlock->disable();
    }
}

void HsBusPort::setUplink(bool uplink) {
    if (mBlock) {
        mBlock->setCtrlBit3(uplink);
        mBlock->setCtrlBit4(!uplink);
    }
}

bool HsBusPort::takeSyncReceived() {
    if (!mBlock || (mBlock->getIrqStatus() & CalHsBusPort::kIrqSyncReceived) == 0) {
        return false;
    }
    mBlock->clearIrqStatus(CalHsBusPort::kIrqSyncReceived);
    return true;
}

void HsBusPort::setTimeStampFid(std::uint16_t fid) {
    if (mBlock) {
        mBlock->setParam(fid);
    }
}

}  // namespace cmb::hsnwm
