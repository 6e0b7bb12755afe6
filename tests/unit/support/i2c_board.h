// Both I2C controllers with an erased EEPROM on the first, and a platform logger whose lines are at hand.
#pragma once

#include "cal/i2c/i2c_bus.h"
#include "cc/bytes.h"
#include "cc/syslog/platform_log.h"
#include "sim/devices/eeprom.h"
#include "sim/devices/i2c_controller.h"
#include "sim/native/native_machine.h"
#include "tests/support/test_log.h"

namespace test {

struct I2cBoard {
    I2cBoard() {
        controller0.bus().attach(eeprom);
        cal::setPlatformLogger(logger.get());
        CalI2CInit(0);
    }

    ~I2cBoard() { cal::setPlatformLogger(nullptr); }

    sim::NativeMachine machine;
    sim::Gpio gpio{machine};
    sim::I2cController controller0{machine, gpio, 0};
    sim::I2cController controller1{machine, gpio, 1};
    cc::Bytes cells = cc::Bytes(sim::Eeprom::kCapacity, 0xFF);
    sim::PowerSupply supply;
    sim::Eeprom eeprom{machine, cells, &supply};
    Log log;
    std::shared_ptr<cc::syslog::ILogger> logger = log.syslog().getLogger("calsyslog");
};

}  // namespace test
