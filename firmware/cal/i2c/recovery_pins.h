// The GPIO pins through which the programmable logic lets software take over the two lines of an I2C bus.
#pragma once

#include "soc/gpio.h"

namespace cal {

// Both lines are open-drain: driving 1 only releases them.
struct RecoveryPins {
    soc::GpioPin select;
    soc::GpioPin sdaDrive;
    soc::GpioPin sclDrive;
    soc::GpioPin sdaSense;
    soc::GpioPin sclSense;

    static const RecoveryPins& of(unsigned controller);
    // Those of every controller, with the buses left to the controllers.
    static void setUpAll();

    // Releases both lines, and hands the bus to these pins or back to the controller.
    void takeOver(bool enabled) const;
};

}  // namespace cal
