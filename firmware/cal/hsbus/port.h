// The block of the "UP" port, the board's one connection to the HS bus.
#pragma once

#include <array>

#include "cal/hsbus/block.h"

class CalHsBusPort : public cal::hsbus::Block {
public:
    enum class Speed { Mbit100, Mbit200 };
    // One for each bit of the interrupt status.
    using Counters = std::array<std::uint32_t, 13>;

    static constexpr std::uint32_t kIrqSyncReceived = soc::bit(12);

    // Clears the interrupt status.
    CalHsBusPort();

    [[nodiscard]] CalHsBusPortId_t getNumber() const;

    void setCtrlBit0(bool on) { setControlBit(0, on); }
    [[nodiscard]] bool getCtrlBit1() const;
    void setCtrlBit2(bool on) { setControlBit(2, on); }
    void setCtrlBit3(bool on) { setControlBit(3, on); }
    void setCtrlBit4(bool on) { setControlBit(4, on); }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }

    void setSpeed(Speed speed);
    [[nodiscard]] bool is200Mbit() const;

    // The parameter is a FID. Status 0 is the time at which its last frame arrived, status 1 that at which one left.
    void setParam(std::uint32_t value);
    [[nodiscard]] std::uint32_t getParam() const;
    [[nodiscard]] std::uint32_t getStatus0() const;
    [[nodiscard]] std::uint32_t getStatus1() const;

    void countIrqStatus() { cal::hsbus::countBits(getIrqStatus(), mCounters); }
    [[nodiscard]] const Counters& getCounters() const { return mCounters; }

private:
    void setControlBit(unsigned position, bool on);
    void setEnabled(bool on);

    Counters mCounters{};
};
