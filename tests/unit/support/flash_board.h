// The QSPI controller with two blank chips, for the real driver to run against. Nothing is mounted.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "cc/bytes.h"
#include "sim/devices/qspi_controller.h"
#include "sim/native/native_machine.h"

namespace test {

class FlashBoard {
public:
    // On a machine of its own, or on one that has other devices too.
    FlashBoard();
    explicit FlashBoard(sim::NativeMachine& machine);
    ~FlashBoard();

    // Replaces a chip by a blank one, which is never busy. "none" leaves the place empty.
    void fit(unsigned chipSelect, std::string_view part);

    [[nodiscard]] sim::NativeMachine& machine() { return mMachine; }
    [[nodiscard]] sim::NorChip& chip(unsigned chipSelect) { return mChips.at(chipSelect).value(); }
    [[nodiscard]] cc::ByteSpan cells(unsigned chipSelect) { return mCells.at(chipSelect); }

    // Makes the Nth program or erase from now on throw sim::PowerCut, half done.
    void cutPowerAfter(std::uint64_t operations) { mSupply.cutAt = mSupply.operations + operations; }

    // Takes all volumes away without another write, and clears the mount status. Close all files before or after.
    void powerCycle();

private:
    std::unique_ptr<sim::NativeMachine> mOwnMachine;
    sim::NativeMachine& mMachine;
    sim::QspiController mController;
    sim::PowerSupply mSupply;
    std::array<cc::Bytes, 2> mCells;
    std::array<std::optional<sim::NorChip>, 2> mChips;
};

}  // namespace test
