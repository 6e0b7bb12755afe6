#pragma once

#include <cstdint>

namespace soc {

using InterruptState = std::uint32_t;

inline std::uint32_t affinityRegister() {
    std::uint32_t mpidr;
    asm("mrc p15, 0, %0, c0, c0, 5" : "=r"(mpidr));
    return mpidr;
}

inline unsigned coreId() {
    return affinityRegister() & 0xF;
}

inline InterruptState maskInterrupts() {
    InterruptState cpsr;
    asm volatile("mrs %0, cpsr\n cpsid if" : "=r"(cpsr)::"memory");
    return cpsr;
}

inline void restoreInterrupts(InterruptState cpsr) {
    asm volatile("msr cpsr_c, %0" ::"r"(cpsr) : "memory");
}

inline void unmaskInterrupts() {
    asm volatile("cpsie if" ::: "memory");
}

inline void dataBarrier() {
    asm volatile("dsb" ::: "memory");
}

inline void sendEvent() {
    asm volatile("sev" ::: "memory");
}

inline void waitForEvent() {
    asm volatile("wfe" ::: "memory");
}

}  // namespace soc
