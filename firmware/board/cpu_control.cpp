#include "board/cpu_control.h"

#include "soc/register.h"

namespace {

// The bits of the system control register (SCTLR) and of the auxiliary control register (ACTLR) that are set here,
// under the names that cpu_setup.inc gives those that it changes.
constexpr unsigned kSctlrDataCache = 2;
constexpr unsigned kSctlrBranchPrediction = 11;
constexpr unsigned kSctlrInstructionCache = 12;
constexpr unsigned kActlrL2PrefetchHint = 1;
constexpr unsigned kActlrL1Prefetch = 2;
constexpr unsigned kActlrWriteFullLineOfZeros = 3;

void setSystemControlBit(unsigned position) {
    std::uint32_t value;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(value));
    asm volatile("mcr p15, 0, %0, c1, c0, 0\n dsb\n isb" ::"r"(value | soc::bit(position)) : "memory");
}

void setAuxiliaryControlBit(unsigned position) {
    std::uint32_t value;
    asm volatile("mrc p15, 0, %0, c1, c0, 1" : "=r"(value));
    asm volatile("mcr p15, 0, %0, c1, c0, 1\n dsb" ::"r"(value | soc::bit(position)) : "memory");
}

}  // namespace

void cpuCacheEnable() {
    setSystemControlBit(kSctlrDataCache);
}

void cpuICacheEnable() {
    setSystemControlBit(kSctlrInstructionCache);
}

void cpuBranchPredictionEnable() {
    setSystemControlBit(kSctlrBranchPrediction);
}

void cpuL1PrefetchEnable() {
    setAuxiliaryControlBit(kActlrL1Prefetch);
}

void cpuL2PrefetchHintEnable() {
    setAuxiliaryControlBit(kActlrL2PrefetchHint);
}

void cpuWriteFullLineOfZerosEnable() {
    setAuxiliaryControlBit(kActlrWriteFullLineOfZeros);
}
