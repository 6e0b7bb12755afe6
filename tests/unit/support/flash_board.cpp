/*
 * Builds the simulated flash that tests run the real driver on. Both constructors end in
 * startBlank, which fits the two chips before the file system's start phases run. The contents are
 * held in mCells, apart from the chips, and powerCycle leaves them alone.
 */
#include "tests/unit/support/flash_board.h"

#include <cstring>

#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"

namespace test {
namespace {

void startBlank(FlashBoard& board) {
    board.fit(0, "is25lp128");
    board.fit(1, "is25lp128");
    FsModuleList(FsStartPhase::First);
    FsModuleList(FsStartPhase::Second);
}

}  // namespace

FlashBoard::FlashBoard()
    : mOwnMachine(std::make_unique<sim::NativeMachine>()), mMachine(*mOwnMachine), mController(mMachine) {
    startBlank(*this);
}

FlashBoard::FlashBoard(sim::NativeMachine& machine) : mMachine(machine), mController(machine) {
    startBlank(*this);
}

FlashBoard::~FlashBoard() {
    powerCycle();
}

void FlashBoard::fit(unsigned chipSelect, std::string_view part) {
    // Detached first, since the next line destroys the chip that the controller may still point
    // to.
    mController.attach(chipSelect, nullptr);
    mChips.at(chipSelect).reset();
    if (part != "none") {
        const sim::NorPart model = sim::findNorPart(part).value();
        // The at() above has thrown for a chip select beyond 1, so plain indexing is in range from
        // here.
        mCells[chipSelect].resize(model.size());
        std::memset(mCells[chipSelect].data(), 0xFF, model.size());
        sim::NorChip& fitted = mChips[chipSelect].emplace(mMachine, model, mCells[chipSelect], mSupply);
        fitted.timing = {};
        mController.attach(chipSelect, &fitted);
    }
}

void FlashBoard::powerCycle() {
    for (const std::string& name : FsVolumeNames()) {
        FsRemoveVolume(name.c_str());
    }
    volume_mount_status = {};
    // A cut planned with cutPowerAfter must not carry over into the next start.
    mSupply.cutAt = 0;
    mController.reset();
    for (auto& fitted : mChips) {
        if (fitted) {
            fitted->powerCycle();
        }
    }
}

}  // namespace test
