// A medium of sectors that can be rewritten at will: what a volume is laid on. The volume calls it with its own lock
// held. Every operation may throw Failure; one that a device has no use for does nothing.
#pragma once

#include <cstdint>

#include "cc/bytes.h"

namespace fs {

enum class FormatDepth { Normal, Full };

struct DriverStatistics {
    std::uint8_t driverKind = 1;
    std::uint8_t usedPercent = 0;
    std::uint32_t blocksRecycled = 0;
    std::uint32_t mostCollectionSteps = 0;
    std::uint32_t wearDeltaOverflows = 0;
    std::uint32_t highestWearCount = 0;
    std::uint8_t highestWearDelta = 0;
};

class SectorDevice {
public:
    // Buffers that are aligned to this never share a cache line with other data.
    static constexpr std::size_t kBufferAlignment = 32;

    virtual ~SectorDevice() = default;

    // The spans hold whole sectors.
    virtual void read(std::uint32_t firstSector, cc::ByteSpan sectors) = 0;
    virtual void write(std::uint32_t firstSector, cc::ByteView sectors) = 0;

    // Makes all earlier writes survive a power loss. Until then any of them may be lost, in any order.
    virtual void flush() {}

    // The contents of these sectors are no longer needed.
    virtual void discard(std::uint32_t /*firstSector*/, std::uint32_t /*count*/) {}

    // Its volume was mounted, or unmounted.
    virtual void open() {}
    virtual void close() {}

    // Its volume is being formatted.
    virtual void format(FormatDepth /*depth*/) {}

    // Its volume has become read-only.
    virtual void stop() {}

    // One step of background work. False when there is nothing to do.
    virtual bool maintain() { return false; }

    // Destroys all contents. False when the device leaves that to the volume.
    virtual bool wipe() { return false; }

    [[nodiscard]] virtual DriverStatistics statistics() { return {}; }
};

[[nodiscard]] inline bool isBufferAligned(cc::ByteView buffer) {
    return reinterpret_cast<std::uintptr_t>(buffer.data()) % SectorDevice::kBufferAlignment == 0;
}

}  // namespace fs
