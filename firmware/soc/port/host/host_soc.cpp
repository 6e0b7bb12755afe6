#include "soc/port/host/host_soc.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "soc/cache.h"
#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace soc {
namespace {

constexpr std::chrono::nanoseconds kAccessTime{100};

// The bus begins with the board's memory. The rest is cut into windows, each of which shows the host's memory from an
// aligned base on.
constexpr std::uint32_t kMemorySize = 256 << 20;
constexpr std::uint32_t kWindowSize = 16 << 20;
constexpr std::uintptr_t kWindowAlignment = 4 << 20;
std::array<std::uintptr_t, 240> windowBases;
std::size_t windowCount = 0;

std::mutex maskLock;
thread_local bool masked = false;
thread_local unsigned thisCore = 0;

host::Bus* attachedBus = nullptr;
std::chrono::nanoseconds virtualClock{0};

[[noreturn]] void fail(const char* what, std::uint32_t address) {
    std::fprintf(stderr, "soc: %s 0x%08x\n", what, address);
    std::abort();
}

std::uintptr_t boardMemory() {
    static void* const memory =
        mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return reinterpret_cast<std::uintptr_t>(memory);
}

host::Bus& busFor(std::uint32_t address) {
    if (attachedBus == nullptr) {
        fail("no machine is attached to serve", address);
    }
    host::advanceClock(kAccessTime);
    return *attachedBus;
}

}  // namespace

std::uint32_t read32(std::uint32_t address) {
    const InterruptMask mask;
    return busFor(address).read(address);
}

void write32(std::uint32_t address, std::uint32_t value) {
    const InterruptMask mask;
    busFor(address).write(address, value);
}

std::uint32_t busAddress(const volatile void* pointer) {
    const InterruptMask mask;
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address == 0 || address - boardMemory() < kMemorySize) {
        return address == 0 ? 0 : static_cast<std::uint32_t>(address - boardMemory());
    }
    const std::uintptr_t base = address - address % kWindowAlignment;
    const std::size_t window =
        std::find(windowBases.begin(), windowBases.begin() + windowCount, base) - windowBases.begin();
    if (window == windowBases.size()) {
        fail("no bus window is left for", static_cast<std::uint32_t>(address));
    }
    windowBases[window] = base;
    windowCount = std::max(windowCount, window + 1);
    return static_cast<std::uint32_t>(kMemorySize + window * kWindowSize + (address - base));
}

void* pointerAt(std::uint32_t address) {
    const InterruptMask mask;
    return reinterpret_cast<void*>(address < kMemorySize
                                       ? boardMemory() + address
                                       : windowBases[(address - kMemorySize) / kWindowSize] + address % kWindowSize);
}

unsigned coreId() {
    return thisCore;
}

InterruptState maskInterrupts() {
    if (!masked) {
        maskLock.lock();
    }
    return std::exchange(masked, true);
}

void restoreInterrupts(InterruptState wasMasked) {
    if (masked && !wasMasked) {
        masked = false;
        maskLock.unlock();
    }
}

void sendEvent() {}

void waitForEvent() {
    std::this_thread::yield();
}

void cleanDataCache(const void* /*start*/, std::size_t /*size*/) {}

void invalidateDataCache(void* /*start*/, std::size_t /*size*/) {}

std::uint64_t globalTimerCount() {
    const InterruptMask mask;
    host::advanceClock(kAccessTime);
    return static_cast<std::uint64_t>(virtualClock.count()) * kTimerCountsPerMicrosecond / 1000;
}

void busyWait(std::chrono::microseconds duration) {
    host::advanceClock(duration);
}

namespace host {

Bus* attachBus(Bus* bus) {
    const InterruptMask mask;
    return std::exchange(attachedBus, bus);
}

std::chrono::nanoseconds now() {
    const InterruptMask mask;
    return virtualClock;
}

void advanceClock(std::chrono::nanoseconds duration) {
    const InterruptMask mask;
    const auto end = virtualClock + duration;
    if (attachedBus != nullptr) {
        attachedBus->runUntil(end);
    }
    setClock(end);
}

void setClock(std::chrono::nanoseconds time) {
    const InterruptMask mask;
    virtualClock = std::max(virtualClock, time);
}

void setCoreId(unsigned core) {
    thisCore = core;
}

void waitUnmasked(std::condition_variable& condition) {
    std::unique_lock lock(maskLock, std::adopt_lock);
    condition.wait(lock);
    lock.release();
}

}  // namespace host
}  // namespace soc
