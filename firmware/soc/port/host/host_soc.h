// What stands in for the chip natively: a virtual clock, and a bus on which device models serve the registers.
// The clock moves with register accesses and busy waits, and while every task of the kernel is blocked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>

namespace soc::host {

// Always called with interrupts masked, so one thread at a time.
class Bus {
public:
    virtual ~Bus() = default;
    virtual std::uint32_t read(std::uint32_t address) = 0;
    virtual void write(std::uint32_t address, std::uint32_t value) = 0;
    // Does what the devices do by themselves up to that time, moving the clock along with `setClock`.
    virtual void runUntil(std::chrono::nanoseconds time) = 0;
};

// Answers the bus that was attached before. A register access without a bus aborts.
Bus* attachBus(Bus* bus);

std::chrono::nanoseconds now();
void advanceClock(std::chrono::nanoseconds duration);
// Never moves the clock backwards.
void setClock(std::chrono::nanoseconds time);

// Lets the calling thread pass for another core.
void setCoreId(unsigned core);

// Called with interrupts masked, and lets the other threads in while it waits.
void waitUnmasked(std::condition_variable& condition);

}  // namespace soc::host
