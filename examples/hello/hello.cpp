// The smallest firmware: it says how it was started, greets, and sleeps.
// A real one would go on to kick the watchdog and to set the boot counter up again. This one is reset after 10 s.
#include <cstdint>

namespace {

constexpr std::uint32_t kUartStatus = 0xE000002C;
constexpr std::uint32_t kUartFifo = 0xE0000030;
constexpr std::uint32_t kUartFull = 1U << 4;
constexpr std::uint32_t kWatchdogMode = 0xF8005000;
constexpr std::uint32_t kInterruptDistributor = 0xF8F01000;

constexpr std::uint32_t kMmuOn = 1U << 0;
constexpr std::uint32_t kIrqAndFiqMasked = 3U << 6;

volatile std::uint32_t& at(std::uint32_t address) {
    return *reinterpret_cast<volatile std::uint32_t*>(address);
}

void print(const char* text) {
    for (; *text != '\0'; ++text) {
        while ((at(kUartStatus) & kUartFull) != 0) {
        }
        at(kUartFifo) = *text;
    }
}

}  // namespace

extern "C" [[noreturn]] void hello(const char* instructionSet) {
    std::uint32_t control;
    std::uint32_t status;
    asm volatile("mrc p15, 0, %0, c1, c0, 0\n mrs %1, cpsr" : "=r"(control), "=r"(status));

    print("Started in ");
    print(instructionSet);
    print((control & kMmuOn) != 0 ? " state, MMU on" : " state, MMU off");
    print((status & kIrqAndFiqMasked) == kIrqAndFiqMasked ? ", interrupts masked" : ", interrupts open");
    print((at(kWatchdogMode) & 1) != 0 ? ", watchdog running\r\n" : ", watchdog stopped\r\n");
    print("Hello from the installed firmware\r\n");

    // The devices of the boot loader may still raise interrupts, each of which would wake the core at once.
    at(kInterruptDistributor) = 0;
    for (;;) {
        asm volatile("wfi");
    }
}
