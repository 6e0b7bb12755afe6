// Both I2C controllers, with the EEPROM (kept in eeprom.bin) on the first. In board.json, "i2c" can have a chip hold a
// line of that bus low from power-on: "sda_held_for_pulses": N, or "scl_held": true.
#pragma once

#include "sim/board/settings.h"
#include "sim/devices/eeprom.h"
#include "sim/devices/i2c_controller.h"
#include "sim/devices/mapped_file.h"

namespace sim {

class I2cParts {
public:
    I2cParts(Machine& machine, Gpio& gpio, const Settings& settings, PowerSupply& supply)
        : mMachine(machine),
          mController0(machine, gpio, 0),
          mController1(machine, gpio, 1),
          mEepromCells(settings.file("eeprom.bin")),
          mEeprom(machine, mEepromCells.bytes(), &supply) {
        bus0().attach(mEeprom);
        bus0().holdSdaLow(static_cast<unsigned>(settings.number("/i2c/sda_held_for_pulses")));
        bus0().holdSclLow(settings.flag("/i2c/scl_held"));
    }

    I2cBus& bus0() { return mController0.bus(); }

    // A note of the EEPROM's page writes, if there were any.
    void noteCounts() {
        if (mEeprom.pageWrites() != 0) {
            mMachine.note("eeprom: " + std::to_string(mEeprom.pageWrites()) + " page writes");
        }
    }

private:
    Machine& mMachine;
    I2cController mController0;
    I2cController mController1;
    MappedFile mEepromCells;
    Eeprom mEeprom;
};

}  // namespace sim
