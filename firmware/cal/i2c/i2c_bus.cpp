#include "cal/i2c/i2c_bus.h"

#include <memory>
#include <stdexcept>

#include "cal/i2c/i2c_bus_impl.h"

namespace cal {
namespace {

std::unique_ptr<I2CBus> gBuses[soc::I2cController::kCount];

}  // namespace

I2CBus::I2CBus(const std::string& mutexName) {
    if (mutexCreate(&mMutex, mutexName.c_str()) != OsResult::Ok) {
        throw std::runtime_error("I2CBus: failed to create mutex");
    }
}

I2CBus::~I2CBus() {
    mutexDelete(mMutex);
}

void I2CBus::acquire() {
    if (mutexLock(mMutex) != OsResult::Ok) {
        throw std::runtime_error("I2CBus: failed to lock mutex");
    }
}

void I2CBus::release() {
    if (mutexUnlock(mMutex) != OsResult::Ok) {
        throw std::runtime_error("I2CBus: failed to unlock mutex");
    }
}

I2CBus& CalGetI2CBus(unsigned controller) {
    if (controller >= std::size(gBuses) || !gBuses[controller] || !gBuses[controller]->isReady()) {
        throw std::invalid_argument("Uninitialized I2CBus driver instance");
    }
    return *gBuses[controller];
}

}  // namespace cal

void CalI2CInit(unsigned controller) {
    if (controller < std::size(cal::gBuses)) {
        cal::gBuses[controller] = std::make_unique<cal::I2CBusImpl>(controller);
    }
}
