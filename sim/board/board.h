// The controller board around the processor: which models it carries, and how they are wired.
#pragma once

#include <memory>

#include "sim/board/flash_chips.h"
#include "sim/board/hs_bus_parts.h"
#include "sim/board/i2c_parts.h"
#include "sim/board/programmable_logic.h"
#include "sim/board/security_parts.h"
#include "sim/board/settings.h"
#include "sim/devices/gpio.h"
#include "sim/devices/machine.h"
#include "sim/devices/system_watchdog.h"

namespace sim {

class Board {
public:
    Board(Machine& machine, const Settings& settings);

    // Null while the board has no PHY.
    MdioBus* mdio() { return mPhy.get(); }

    // The run ends: the last chance to note counts.
    void powerOff();

private:
    void wireResetLine();
    void watchdogPulsed();

    Machine& mMachine;
    PowerSupply mSupply;
    FlashChips mFlash;
    Gpio mGpio;
    I2cParts mI2c;
    SecurityParts mSecurity;
    SystemWatchdog mWatchdog;
    ProgrammableLogic mLogic;
    HsBusParts mHsBus;
    std::unique_ptr<MdioBus> mPhy;
};

}  // namespace sim
