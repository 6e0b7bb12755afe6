// Exclusive access to one of the two I2C controllers. The EEPROM and the secure element share controller 0.
#pragma once

#include <cstdint>
#include <string>

#include "cal/kernel/os.h"

namespace cal {

class I2CBus {
public:
    I2CBus(const I2CBus&) = delete;
    I2CBus& operator=(const I2CBus&) = delete;
    virtual ~I2CBus();

    // The bus lock nests. Both raise std::runtime_error on core 1 and when the kernel refuses.
    void acquire();
    void release();

    [[nodiscard]] virtual bool isReady() const = 0;
    [[nodiscard]] virtual std::uint32_t getSclHz() const = 0;
    // One whole transfer, by the holder of the bus. False when the device did not acknowledge; std::runtime_error
    // when the bus is stuck and cannot be freed.
    [[nodiscard]] virtual bool write(std::uint16_t address, const std::uint8_t* data, std::uint32_t length) = 0;
    [[nodiscard]] virtual bool read(std::uint16_t address, std::uint8_t* data, std::uint32_t length) = 0;
    // Holds SDA low long enough to wake the secure element, and waits until it listens.
    virtual bool wakeCryptoChip(std::uint16_t address) = 0;
    virtual bool i2cRecovery() = 0;

    // Holds the bus for a scope.
    class Guard {
    public:
        explicit Guard(I2CBus& bus) : mBus(bus) { mBus.acquire(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { mBus.release(); }

    private:
        I2CBus& mBus;
    };

protected:
    explicit I2CBus(const std::string& mutexName);

private:
    MutexHandle mMutex = nullptr;
};

// Raises std::invalid_argument unless `CalI2CInit` has found that controller ready.
I2CBus& CalGetI2CBus(unsigned controller);

}  // namespace cal

void CalI2CInit(unsigned controller);
