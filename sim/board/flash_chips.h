// The board's QSPI controller with the chips that "/flash/chips" names, on the files qspi0.bin and qspi1.bin.
#pragma once

#include <array>
#include <optional>

#include "sim/board/settings.h"
#include "sim/devices/mapped_file.h"
#include "sim/devices/qspi_controller.h"

namespace sim {

class FlashChips {
public:
    // Raises std::runtime_error for an unknown chip, and for a file that has not its chip's size.
    FlashChips(Machine& machine, const Settings& settings);

    // One note for each chip that was programmed or erased.
    void noteCounts();

private:
    Machine& mMachine;
    QspiController mController;
    FlashSupply mSupply;
    std::array<std::optional<MappedFile>, 2> mFiles;
    std::array<std::optional<NorChip>, 2> mChips;
};

}  // namespace sim
