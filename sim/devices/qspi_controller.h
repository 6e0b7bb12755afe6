// The QSPI controller in I/O mode, with two stacked chips on one bus. Bytes take their time on the wire at the clock
// that the system-level control registers and the baud divisor give. Linear mode and interrupts are not modelled.
#pragma once

#include <array>
#include <deque>
#include <map>

#include "sim/devices/machine.h"
#include "sim/devices/nor_chip.h"

namespace sim {

class QspiController final : public Device {
public:
    static constexpr std::uint32_t kBase = 0xE000D000;

    // Maps itself.
    explicit QspiController(Machine& machine);

    // Null leaves the place empty, and an empty place reads as all ones.
    void attach(unsigned chipSelect, NorChip* chip) { mChips.at(chipSelect) = chip; }

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void reset() override;

private:
    // On its way from the transmit FIFO over the wire into the receive FIFO.
    struct Word {
        std::uint32_t received;
        Time arrival;
    };

    void setConfig(std::uint32_t config);
    // Zero while the clock is stopped.
    [[nodiscard]] std::uint32_t referenceClock();
    [[nodiscard]] std::uint32_t busClock();
    void checkClock();
    [[nodiscard]] bool isSetUpForTransfers() const;
    void transmit(std::uint32_t value, unsigned bytes);
    [[nodiscard]] std::size_t arrivedWords() const;
    std::uint32_t status();
    std::uint32_t receive();

    Machine& mMachine;
    std::array<NorChip*, 2> mChips{};

    std::uint32_t mConfig = 0;
    std::uint32_t mLinearConfig = 0;
    std::uint32_t mReceiveThreshold = 0;
    bool mEnabled = false;
    std::map<std::uint32_t, std::uint32_t> mPlainRegisters;  // those that only hold their value here

    NorChip* mSelected = nullptr;
    std::uint32_t mClock = 0;  // of the transfer under way; 0 between transfers
    std::deque<Word> mWords;
    bool mLastAccessWasPoll = false;
};

}  // namespace sim
