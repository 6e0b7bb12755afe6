// A serial NOR flash chip, as it is seen from its pins. It leaves the factory with its quad commands disabled.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "sim/devices/machine.h"
#include "sim/devices/nor_operation.h"
#include "sim/devices/nor_parts.h"
#include "sim/devices/power_supply.h"

namespace sim {

class NorChip {
public:
    static constexpr std::uint32_t kBlockSize = 0x10000;

    using Timing = NorPart::Timing;

    // What keeps its value without power. The second and third are what commands 0x35 and 0x15 read.
    struct Registers {
        std::uint8_t status = 0;
        std::uint8_t second = 0;
        std::uint8_t third = 0;
        bool writeProtected = false;  // the pin that makes them ignore writes
    };

    struct Counters {
        std::uint64_t programs = 0;
        std::uint64_t bytesProgrammed = 0;
        std::uint64_t erases = 0;
        std::uint64_t registerWrites = 0;
        Time busy{};  // for programs, erases and register writes
        std::vector<std::uint32_t> erasesOfBlock;
    };

    // `cells` has the part's size, and outlives the chip.
    NorChip(Machine& machine, const NorPart& part, std::span<std::uint8_t> cells, PowerSupply& supply);

    void select(std::uint32_t clockHertz);
    // The data lines that the next byte travels on: 1 or 4.
    [[nodiscard]] unsigned lanes() const;
    std::uint8_t exchange(std::uint8_t in);
    // A command that changes something takes effect now.
    void deselect();

    // Forgets all that the chip does not keep without power.
    void powerCycle();

    // Makes the chip break down as a damaged one does: from then on it is busy for ever, answers a status read and
    // ignores every other command. Either the Nth program or erase from now on never ends (the next is 1), and the chip
    // stays broken through power cycles; or it breaks down after each power-on, once it has told its identifier.
    void breakDownAt(std::uint64_t operations);
    void breakDownOnceIdentified();

    [[nodiscard]] const NorPart& part() const { return mPart; }
    [[nodiscard]] const Counters& counters() const { return mCounters; }
    [[nodiscard]] std::uint8_t extendedAddress() const { return mExtendedAddress; }

    // The part's typical times at first.
    Timing timing;
    Registers registers;
    // Sees every program and erase before it is carried out.
    std::function<void(const NorOperation&)> onOperation;
    // Kept without power, like the cells.
    UnstableBits unstable;

private:
    [[nodiscard]] bool is(NorPart::Dialect dialect) const { return mPart.dialect == dialect; }
    [[nodiscard]] bool isBusy() const { return mBroken || mFailure != 0 || mMachine.now() < mBusyUntil; }
    [[nodiscard]] bool knows(std::uint8_t command) const;
    [[nodiscard]] bool quadIsEnabled() const;
    [[nodiscard]] bool isProtected() const;
    [[nodiscard]] std::size_t bytesBeforeReadData() const;
    [[nodiscard]] std::uint32_t address() const;

    void begin(std::uint8_t command);
    std::uint8_t answer();
    void execute();
    void writeRegisters();
    void program();
    void erase(std::uint32_t address, std::uint32_t size, Time duration);
    [[nodiscard]] bool mayChangeCells(std::uint8_t failure);
    void carryOut(const NorOperation& operation, Time duration);
    void beBusyFor(Time duration);

    Machine& mMachine;
    NorPart mPart;
    std::span<std::uint8_t> mCells;
    PowerSupply& mSupply;
    Counters mCounters;

    bool mWriteEnabled = false;
    std::uint8_t mExtendedAddress = 0;
    std::uint8_t mFailure = 0;  // error bits of the status register
    Time mBusyUntil{};

    std::uint64_t mBreakDownAt = 0;  // counted as the programs and erases of the counters are; 0 for never
    bool mBreaksDownOnceIdentified = false;
    bool mBroken = false;

    // The transfer under way.
    std::uint32_t mClock = 0;
    std::uint8_t mCommand = 0;  // 0 while the chip ignores it
    std::size_t mPosition = 0;
    std::vector<std::uint8_t> mArguments;
};

}  // namespace sim
