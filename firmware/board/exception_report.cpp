// Core 0's exception dispatcher, and the report that every exception but an interrupt ends in.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "board/console.h"
#include "board/fatal.h"
#include "board/interrupt_controller.h"
#include "board/memory_map.h"
#include "board/stack_snapshot.h"
#include "kernel/kernel.h"
#include "kernel/port/arm/exception.h"
#include "soc/register.h"

namespace {

using os::Exception;
using os::ExceptionFrame;

constexpr int kStackWordsEachWay = 100;
constexpr int kWordBytes = 4;
constexpr std::uint32_t kCpuIdMask = 3;  // the affinity level that numbers the cores
constexpr std::size_t kLineBytes = 50;

struct Symbol {
    const char* name;
    const char* address;
};

#define SYMBOL(name) \
    Symbol {         \
#name, name  \
    }
constexpr std::array kMemoryMap{
    SYMBOL(__ps7_ddr_base_addr), SYMBOL(__ps7_ddr_end_addr),
    SYMBOL(__text_mem_base),     SYMBOL(__text_mem_end),
    SYMBOL(__init_mem_base),     SYMBOL(__init_mem_end),
    SYMBOL(__fini_mem_base),     SYMBOL(__fini_mem_end),
    SYMBOL(__rodata_start),      SYMBOL(__data_start),
    SYMBOL(__exidx_start),       SYMBOL(__sdata_start),
    SYMBOL(__sbss_start),        SYMBOL(__tdata_start),
    SYMBOL(__tbss_start),        SYMBOL(__bss_start),
    SYMBOL(__bss_end),           SYMBOL(_stack_end),
    SYMBOL(_irq_stack_end),      SYMBOL(_supervisor_stack_end),
    SYMBOL(_abort_stack_end),    SYMBOL(_fiq_stack_end),
    SYMBOL(_undef_stack_end),    SYMBOL(_heap_start),
    SYMBOL(_heap_end),           SYMBOL(__uncached_data_start),
    SYMBOL(__uncached_data_end), SYMBOL(_end),
    SYMBOL(OnchipBase),
};
#undef SYMBOL

class Report {
public:
    Report() = default;
    ~Report() { uartWaitUntilSent(mUart); }

    void write(std::string_view text) {
        for (const char character : text) {
            consolePutc(mUart, character);
        }
    }

    // The text stands where the format has its one %s. It goes to the console as it is, since it may be longer than a
    // line's buffer.
    void writeAround(std::string_view format, std::string_view text) {
        const std::size_t at = format.find("%s");
        write(format.substr(0, at));
        write(text);
        write(format.substr(at + 2));
    }

    void registers(const ExceptionFrame& frame) {
        for (unsigned i = 0; i < frame.r.size(); ++i) {
            line("R%u=0x%08lX\r\n", i, frame.r[i]);
        }
        line("LR=0x%08lX\r\n", frame.lr);
        line("PC=0x%08lX\r\n", frame.pc);
        line("SP=0x%08lX\r\n", soc::busAddress(&frame + 1));
        line("MPIDR=0x%08lX\r\n", soc::affinityRegister());
        line("CPU_ID=0x%08lX\r\n", soc::affinityRegister() & kCpuIdMask);
    }

    void memoryMap() {
        for (const Symbol& symbol : kMemoryMap) {
            line("%s = %08lX\r\n", symbol.name, soc::busAddress(symbol.address));
        }
    }

    void stack(const ExceptionFrame& frame) {
        for (int n = -kStackWordsEachWay; n < kStackWordsEachWay; ++n) {
            line("SP %d 0x%08lX\r\n", n, soc::read32(soc::busAddress(&frame + 1) + kWordBytes * n));
        }
    }

private:
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        std::array<char, kLineBytes> text{};
        std::va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        va_end(arguments);
        write(text.data());
    }

    const PolledUart& mUart = *uartPanicInit(0);
};

void printReport(const char* text, const ExceptionFrame* frame) {
    Report report;
    if (frame != nullptr) {
        report.registers(*frame);
    }
    report.writeAround("\r\n[EXCEPTION]:\r\n\t %s\r\n\r\n", text);
    if (frame != nullptr) {
        report.memoryMap();
        report.stack(*frame);
    }
}

using Description = std::array<char, 104>;

// What the fault status and fault address registers of one side of the core hold after its abort.
struct Fault {
    std::uint32_t status;
    std::uint32_t address;
};

Fault instructionFault() {
    Fault fault{};
    asm volatile("mrc p15, 0, %0, c5, c0, 1\n mrc p15, 0, %1, c6, c0, 2" : "=r"(fault.status), "=r"(fault.address));
    return fault;
}

Fault dataFault() {
    Fault fault{};
    asm volatile("mrc p15, 0, %0, c5, c0, 0\n mrc p15, 0, %1, c6, c0, 0" : "=r"(fault.status), "=r"(fault.address));
    return fault;
}

// The format takes the status, then the address.
struct Abort {
    const char* format;
    Fault (*read)();
};

constexpr Abort kPrefetchAbort{
    "OS_CPU_ARM_EXCEPT_PREFETCH_ABORT\r\n\tINST_FAULT_STATUS 0x%08lX\r\n\tINST_FAULT_ADDRESS 0x%08lX\r\n",
    instructionFault};
constexpr Abort kDataAbort{
    "OS_CPU_ARM_EXCEPT_DATA_ABORT\r\n\tDATA_FAULT_STATUS 0x%08lX\r\n\tDATA_FAULT_ADDRESS 0x%08lX\r\n", dataFault};

const char* describeAbort(const Abort& abort, Description& text) {
    const Fault fault = abort.read();
    std::snprintf(text.data(), text.size(), abort.format, fault.status, fault.address);
    return text.data();
}

const char* describe(Exception exception, Description& text) {
    switch (exception) {
        case Exception::Reset: return "OS_CPU_ARM_EXCEPT_RESET";
        case Exception::UndefinedInstruction: return "OS_CPU_ARM_EXCEPT_UNDEF_INSTR";
        case Exception::SoftwareInterrupt: return "OS_CPU_ARM_EXCEPT_SWI";
        case Exception::PrefetchAbort: return describeAbort(kPrefetchAbort, text);
        case Exception::DataAbort: return describeAbort(kDataAbort, text);
        case Exception::AddressAbort: return "OS_CPU_ARM_EXCEPT_ADDR_ABORT";
        default: return "UNHANDLED_EXCEPTION";
    }
}

[[noreturn, gnu::noinline]] void reportException(Exception exception, const ExceptionFrame* frame) {
    board::takeStackSnapshot();
    Description text{};
    exceptionReport(describe(exception, text), frame);
}

}  // namespace

void OS_CPU_ExceptHndlr(Exception exception, const ExceptionFrame* frame) {
    if (exception == Exception::Irq) {
        gicDispatch();
    } else if (exception != Exception::Fiq) {
        reportException(exception, frame);
    }
}

void exceptionReport(const char* text, const ExceptionFrame* frame) {
    soc::maskInterrupts();
    os::freeze();
    printReport(text, frame);
    std::abort();
}
