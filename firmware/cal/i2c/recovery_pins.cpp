#include "cal/i2c/recovery_pins.h"

#include "soc/i2c.h"

namespace cal {
namespace {

using soc::GpioPin;

constexpr RecoveryPins kPins[soc::I2cController::kCount] = {
    {.select = GpioPin(82),
     .sdaDrive = GpioPin(84),
     .sclDrive = GpioPin(83),
     .sdaSense = GpioPin(79),
     .sclSense = GpioPin(78)},
    {.select = GpioPin(74),
     .sdaDrive = GpioPin(76),
     .sclDrive = GpioPin(75),
     .sdaSense = GpioPin(71),
     .sclSense = GpioPin(70)},
};

}  // namespace

const RecoveryPins& RecoveryPins::of(unsigned controller) {
    return kPins[controller];
}

void RecoveryPins::setUpAll() {
    for (const RecoveryPins& pins : kPins) {
        pins.sdaDrive.makeOutput(true);
        pins.sclDrive.makeOutput(true);
        pins.sdaSense.makeInput();
        pins.sclSense.makeInput();
        pins.select.makeOutput(false);
    }
}

void RecoveryPins::takeOver(bool enabled) const {
    sdaDrive.write(true);
    sclDrive.write(true);
    select.write(enabled);
}

}  // namespace cal
