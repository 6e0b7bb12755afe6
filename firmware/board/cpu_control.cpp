#include "board/cpu_control.h"

#include "soc/register.h"

namespace {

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
    setSystemControlBit(2);
}

void cpuICacheEnable() {
    setSystemControlBit(12);
}

void cpuBranchPredictionEnable() {
    setSystemControlBit(11);
}

void cpuL1PrefetchEnable() {
    setAuxiliaryControlBit(2);
}

void cpuL2PrefetchHintEnable() {
    setAuxiliaryControlBit(1);
}

void cpuWriteFullLineOfZerosEnable() {
    setAuxiliaryControlBit(3);
}
