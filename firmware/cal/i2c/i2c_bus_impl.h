// An I2C bus on one of the chip's controllers. Around every transfer it looks for a device that holds a line low, and
// clocks it free; each such event is reported through printError.
#pragma once

#include "cal/i2c/i2c_bus.h"
#include "soc/i2c.h"

namespace cal {

enum class I2CTransferType { Read = 0, Write = 1 };

class I2CBusImpl final : public I2CBus {
public:
    enum class BusState { Free = 0, Freed = 1, Stuck = 2 };

    // Stays not ready when the controller fails its self-test, or the bus is stuck and cannot be freed.
    explicit I2CBusImpl(unsigned controller);

    bool isReady() const override { return mReady; }
    std::uint32_t getSclHz() const override { return mSclHz; }
    bool write(std::uint16_t address, const std::uint8_t* data, std::uint32_t length) override;
    bool read(std::uint16_t address, std::uint8_t* data, std::uint32_t length) override;
    bool wakeCryptoChip(std::uint16_t address) override;
    // Up to nine clock pulses. True when both lines are high afterwards.
    bool i2cRecovery() override;

    // Takes about a second when the bus stays stuck.
    BusState waitUntilBusReady();

private:
    template <typename Operation>
    bool transfer(I2CTransferType type, std::uint16_t address, Operation operation);
    bool becomesFree() const;
    bool restartAt(std::uint32_t hertz) const;
    bool clockUntilFree(unsigned& step) const;
    void printRecoveryNote(const std::string& text) const;

    unsigned mNumber;
    soc::I2cController mController;
    std::uint32_t mSclHz = 0;
    bool mReady = false;
};

}  // namespace cal
