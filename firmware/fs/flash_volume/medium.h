// The device of a flash volume together with its control sector. No sector is written while the control sector still
// says "clean": that is what lets a mount tell which block table to believe.
#pragma once

#include <optional>

#include "fs/flash_volume/control_sector.h"
#include "fs/volume/sector_buffer.h"
#include "fs/volume/sector_device.h"

namespace fs::fvol {

class Medium {
public:
    Medium(SectorDevice& device, const Geometry& installed);

    // Takes state and geometry from the newer valid copy. Fails with kInvalid when the device is not formatted.
    void loadControl();

    // Marks the device as not formatted until the next commit, and lets it forget its contents.
    void beginFormat(FormatDepth depth);

    // Leaves no valid copy.
    void invalidateControl();

    // For Committing and Clean. All that was written before is durable first.
    void writeControl(ControlState state, const VolumeRoots& roots);

    [[nodiscard]] const Geometry& geometry() const { return mGeometry; }
    [[nodiscard]] const ControlSector& control() const { return mControl; }

    void read(std::uint32_t firstSector, cc::ByteSpan sectors);
    void write(std::uint32_t firstSector, cc::ByteView sectors);
    void discard(Block first, std::uint32_t blocks);

    // Whether there is anything to commit, in a cache or on the device.
    void markChanged() { mChanged = true; }
    [[nodiscard]] bool isChanged() const { return mChanged; }

private:
    struct Copies {
        std::optional<ControlSector> odd;
        std::optional<ControlSector> even;
        std::uint32_t evenSector = 0;
    };

    Copies readCopies();
    std::optional<ControlSector> readCopy(std::uint32_t sector, bool odd);
    void adoptGeometry();
    void advanceControl(ControlState state);

    SectorDevice& mDevice;
    Geometry mGeometry;
    ControlSector mControl;
    SectorBuffer mSector;
    bool mChanged = false;
};

}  // namespace fs::fvol
