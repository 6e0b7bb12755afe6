// What the reset code and the board's drivers leave in the hardware.
#include "board/console.h"
#include "board/interrupt_controller.h"
#include "board/memory_map.h"
#include "kernel/kernel.h"
#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/port/arm/l2_cache.h"
#include "tests/target/support/target_test.h"

extern "C" void* _sbrk(std::ptrdiff_t increment);

namespace {

using soc::read32;

// Gives the low 20 bits expected in the table entry for the megabyte at address, or 0 where
// nothing is mapped, as at 0x20000000. The uncached section is tested first, since the ranges
// below would otherwise decide for it.
std::uint32_t expectedAttributes(std::uint32_t address) {
    if (address == soc::busAddress(__uncached_data_start)) {
        return 0x11C02;
    }
    if (address < 0x10000000) {
        return 0x15C06;
    }
    return (address >= 0x40000000 && address < 0xC0000000) || address >= 0xE0000000 ? 0x10C06 : 0;
}

}  // namespace

TARGET_TEST(RunsUnderTheFlatMapWithCachesOn) {
    std::uint32_t table;
    std::uint32_t control;
    asm volatile("mrc p15, 0, %0, c2, c0, 0\n mrc p15, 0, %1, c1, c0, 0" : "=r"(table), "=r"(control));
    CHECK_EQ(control & 0x3805, 0x1805U);
    for (std::uint32_t section = 0; section < 4096; ++section) {
        // In a flat map, entry n carries n in its upper 12 bits: section 1, unless it is the
        // uncached one, gives 0x00100000 | 0x15C06 = 0x00115C06.
        CHECK_EQ(read32(table + 4 * section), section << 20 | expectedAttributes(section << 20));
    }
    CHECK_EQ(soc::l2::kControl.read(), 1U);
    CHECK_EQ(soc::l2::kAuxiliaryControl.read(), 0x72060801U);
    CHECK_EQ(soc::l2::kDataRamLatency.read(), 0x121U);
}

TARGET_TEST(OnlyTheResetCodeClearsMemory) {
    [[gnu::used]] static volatile std::uint32_t cleared[64];
    CHECK_EQ(cleared[0] | cleared[63], 0U);
    // Expects leftovers in the heap's last word, which would read 0 if the start had cleared the
    // heap too.
    CHECK(read32(soc::busAddress(_heap_end) - 4) != 0);
}

TARGET_TEST(TickAndConsoleHaveTheirDividers) {
    CHECK_EQ(read32(0xF8F00600), 325000U);
    CHECK_EQ(read32(0xE0000018), 124U);
    CHECK_EQ(read32(0xE0000034), 6U);
    CHECK(uartInitPort(2) == nullptr && uartPanicInit(2) == nullptr);
    consolePrintf("[%5d][%-4x][%.3s][%04lX][%c%%%q]\r\n", -42, 255, "abcdef", 0xABU, 'z');
}

// The tick's interrupt is a flag: one taken late stands for every period that passed meanwhile.
TARGET_TEST(TheKernelCountsEveryTickPeriodOfTheBoardsClockThoughInterruptsWereMaskedForMany) {
    using namespace std::chrono_literals;
    const std::uint64_t before = os::tickCount();
    const auto start = soc::uptime();
    {
        const soc::InterruptMask masked;
        soc::busyWait(25ms);
    }
    const auto ticks = static_cast<long long>(os::tickCount() - before);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(soc::uptime() - start).count();
    // A tick lasts 1 ms, so about 25 are due, where counting interrupts alone would give about 1.
    // The margin covers readings taken in the middle of a tick.
    CHECK(ticks >= elapsed - 1 && ticks <= elapsed + 1);
}

TARGET_TEST(ARefusedRegistrationChangesNothing) {
    constexpr std::uint32_t kPriorityOf40 = 0xF8F01400 + 40;
    CHECK(gicRegisterVector(40, 9, 0, nullptr, nullptr));
    CHECK(!gicRegisterVector(40, 32, 0, nullptr, nullptr));
    CHECK(!gicRegisterVector(40, 3, 16, nullptr, nullptr));
    CHECK(!gicRegisterVector(94, 3, 0, nullptr, nullptr) && !gicEnable(94));
    // Priority 9 is kept as 9 * 8 = 72; had the refused call with priority 3 been carried out in
    // part, 24 could stand here.
    CHECK_EQ(read32(kPriorityOf40), 72U);
    CHECK_EQ(read32(0xF8F01800 + 40), 1U);
}

TARGET_TEST(TheBreakStaysBetweenTheHeapsStartAndTheFatalStopsReserve) {
    void* const refused = reinterpret_cast<void*>(-1);
    char* const before = static_cast<char*>(_sbrk(0));
    const std::ptrdiff_t room = _heap_end - before - 320 * 1024;
    // One byte too many, one byte below the heap's start, and the extremes, which could overflow a
    // check that adds first.
    for (const std::ptrdiff_t tooFar : {room + 1, _heap_start - before - 1, PTRDIFF_MAX, PTRDIFF_MIN}) {
        CHECK_EQ(_sbrk(tooFar), refused);
    }
    // Takes all the room and gives it back, so that the heap finds the break where it left it.
    CHECK(_sbrk(room) == before && _sbrk(-room) != refused);
}
