/*
 * Prepares the processor in stages. The reset code first clears zero-initialised data and enables
 * the snoop control unit; the L2 cache follows later, if it was off at reset. Core 1 is steered
 * through a mailbox in memory: an address is stored, cleaned out of the data cache and announced
 * by an event.
 */
#include "board/start.h"

#include <cstring>

#include "board/cpu_control.h"
#include "board/memory_map.h"
#include "soc/cache.h"
#include "soc/cpu.h"
#include "soc/port/arm/l2_cache.h"

namespace {

using soc::bit;

constexpr soc::Register kScuControl(0xF8F00000);
constexpr soc::Register kScuInvalidate(0xF8F0000C);
constexpr std::uint32_t kScuEnable = bit(0);
constexpr std::uint32_t kScuSpeculativeLinefill = bit(3);
constexpr std::uint32_t kAllWaysOfCore0 = 0xF;

// Full line of zero, store buffer device limitation, 64 KiB ways, cyclic replacement, both prefetches, early response.
constexpr std::uint32_t kL2AuxiliaryControl = 0x72060801;
// Offset 1, prefetch drop, both prefetches, double linefill.
constexpr std::uint32_t kL2PrefetchControl = 0x71000001;
constexpr std::uint32_t kL2Enable = bit(0);

constexpr soc::Register kCore1StartAddress(0xFFFFFFF0);
constexpr std::uint32_t kBootRomWaitLoop = 0xFFFFFF2C;

constexpr std::uint32_t latencies(std::uint32_t setup, std::uint32_t read, std::uint32_t write) {
    // For 1, 2, 1 this gives 1 | 2 << 4 | 1 << 8, which is 0x121.
    return soc::Field{2, 0}(setup) | soc::Field{6, 4}(read) | soc::Field{10, 8}(write);
}

}  // namespace

// Called by reset.S, before any static object exists.
extern "C" {

void clearZeroInitialisedData() {
    std::memset(__bss_start, 0, __bss_end - __bss_start);
}

void enableSnoopControlUnit() {
    kScuControl.setBits(kScuSpeculativeLinefill);
    kScuControl.setBits(kScuEnable);
    kScuInvalidate.write(kAllWaysOfCore0);
}
}

void l2CacheSetup() {
    if (l2EnabledAtReset != 0) {
        return;
    }
    cpuL1PrefetchEnable();
    cpuL2PrefetchHintEnable();
    cpuWriteFullLineOfZerosEnable();
    soc::l2::kAuxiliaryControl.write(kL2AuxiliaryControl);
    soc::l2::kPrefetchControl.write(kL2PrefetchControl);
    soc::l2::kTagRamLatency.write(latencies(1, 1, 1));
    soc::l2::kDataRamLatency.write(latencies(1, 2, 1));
    // Enabled last, because the auxiliary control and the RAM latencies must be written while the
    // cache is off.
    soc::l2::kControl.setBits(kL2Enable);
}

void releaseCore1To(std::uint32_t address) {
    core1EntryMailbox = address;
    soc::cleanDataCache(const_cast<const std::uint32_t*>(&core1EntryMailbox), sizeof core1EntryMailbox);
    // The event comes after the clean, or core 1 could wake and still read the old address.
    soc::sendEvent();
}

void returnCore1ToBootRom() {
    // Written before core 1 is released, so it is in place when core 1 reaches the loop.
    kCore1StartAddress.write(kBootRomWaitLoop);
    releaseCore1To(kBootRomWaitLoop);
}
