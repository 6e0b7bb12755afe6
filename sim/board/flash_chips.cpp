#include "sim/board/flash_chips.h"

#include <stdexcept>

namespace sim {
namespace {

NorChip::Timing timingOf(const Settings& settings) {
    const auto microseconds = [&](const char* name, Time usual) {
        return settings.has(name) ? Time(std::chrono::microseconds(settings.number(name))) : usual;
    };
    const NorChip::Timing usual;
    return {microseconds("/flash/page_us", usual.page), microseconds("/flash/block_us", usual.block)};
}

}  // namespace

FlashChips::FlashChips(Machine& machine, const Settings& settings)
    : mMachine(machine), mController(machine), mSupply{.cutAt = settings.number("/run/cut_power_at")} {
    for (unsigned place = 0; place < mChips.size(); ++place) {
        const std::string name = settings.text("/flash/chips/" + std::to_string(place), "none");
        if (name == "none") {
            continue;
        }
        const std::optional<NorPart> part = findNorPart(name);
        if (!part) {
            throw std::runtime_error("there is no flash chip named " + name);
        }
        const std::string file = "qspi" + std::to_string(place) + ".bin";
        const std::span<std::uint8_t> cells = mFiles[place].emplace(settings.file(file)).bytes();
        if (cells.size() != part->size()) {
            throw std::runtime_error(file + " has not the size of a " + name);
        }
        NorChip& chip = mChips[place].emplace(machine, *part, cells, mSupply);
        chip.timing = timingOf(settings);
        mController.attach(place, &chip);
    }
}

void FlashChips::noteCounts() {
    using std::to_string;
    for (unsigned place = 0; place < mChips.size(); ++place) {
        const NorChip::Counters counts = mChips[place] ? mChips[place]->counters() : NorChip::Counters();
        if (counts.programs + counts.erases != 0) {
            mMachine.note("qspi" + to_string(place) + ": " + to_string(counts.programs) + " programs of " +
                          to_string(counts.bytesProgrammed) + " bytes, " + to_string(counts.erases) + " erases");
        }
    }
}

}  // namespace sim
