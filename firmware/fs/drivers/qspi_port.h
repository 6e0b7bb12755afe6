// One chip select of the QSPI controller, on which two chips are stacked. Everything but the constructor needs the
// controller acquired.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace fs {

class QspiPort {
public:
    struct Divisors {
        std::uint32_t reference = 0;  // of the I/O PLL
        std::uint32_t baudShift = 0;  // the bus clock is the reference clock divided by (2 << baudShift)

        bool operator==(const Divisors&) const = default;
    };

    constexpr explicit QspiPort(unsigned chipSelect) : mChipSelect(chipSelect) {}
    virtual ~QspiPort() = default;

    // One lock for both chips; it nests.
    virtual void acquire();
    virtual void release();
    virtual void sleep(std::chrono::microseconds duration);

    [[nodiscard]] unsigned chipSelect() const { return mChipSelect; }

    // Sets the controller up, once in a boot. Ends a transfer that was left unfinished.
    void qspiClockSetup();

    // For the transfers from now on; their clock is never above it. False when no clock is that slow.
    [[nodiscard]] bool setFrequency(std::uint32_t hertz);
    [[nodiscard]] std::uint32_t actualClock() const;

    // Sends one to four bytes. Gives what came in after the first of them, the earliest byte lowest.
    // Nothing when the controller does not answer.
    [[nodiscard]] std::optional<std::uint32_t> transfer(std::initializer_list<std::uint8_t> bytes);

    // Sends `out`, followed by all ones while `in` is longer, and receives as much as `in` holds.
    // The lowest byte of a word is the first on the wire.
    [[nodiscard]] bool transferBuffer(std::span<const std::uint32_t> out, std::span<std::uint32_t> in);

    void dumpRegisters() const;

private:
    void applyClock() const;
    void select() const;
    void deselect() const;

    unsigned mChipSelect;
    Divisors mDivisors;
};

// For the fatal stop, when the kernel is frozen: it takes no lock and waits by spinning.
class BareboneQspiPort final : public QspiPort {
public:
    using QspiPort::QspiPort;

    void acquire() override {}
    void release() override {}
    void sleep(std::chrono::microseconds duration) override;
};

class [[nodiscard]] AcquiredPort {
public:
    explicit AcquiredPort(QspiPort& port) : mPort(port) { mPort.acquire(); }
    AcquiredPort(const AcquiredPort&) = delete;
    AcquiredPort& operator=(const AcquiredPort&) = delete;
    ~AcquiredPort() { mPort.release(); }

private:
    QspiPort& mPort;
};

}  // namespace fs
