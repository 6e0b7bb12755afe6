// The board's QSPI controller with the chips that "/flash/chips" names, on the files qspi0.bin and qspi1.bin. The bits
// that an interrupted erase left unstable are kept in qspi0.unstable and qspi1.unstable from one run to the next, with
// a digest of the cells that they belong to: a file whose chip has been written since by anything else is stale.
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
    FlashChips(Machine& machine, const Settings& settings, PowerSupply& supply);

    // One note for each chip that was programmed or erased.
    void noteCounts();
    // Writes the unstable bits of each chip, or removes the file where there are none.
    void keepUnstableBits();

private:
    Machine& mMachine;
    QspiController mController;
    PowerSupply& mSupply;
    std::array<std::optional<MappedFile>, 2> mFiles;
    std::array<std::filesystem::path, 2> mUnstableFiles;
    std::array<std::optional<NorChip>, 2> mChips;
};

}  // namespace sim
