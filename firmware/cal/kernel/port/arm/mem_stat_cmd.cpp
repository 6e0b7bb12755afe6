#include "cal/kernel/port/arm/mem_stat_cmd.h"

#include <cinttypes>

#include "board/memory_map.h"
#include "soc/register.h"

namespace cal::kernel {
namespace {

constexpr struct {
    const char* label;
    const char* start;
    const char* end;
} kAreas[] = {
    {"Firmware intructions size", __ps7_ddr_base_addr, __text_mem_end},
    {"Read only data size", __rodata_start, __data_start},
    {"Other data", __data_start, __bss_start},
    {"Zero initialized static data", __bss_start, _stack_end},
    {"Initialization time stack(s) space", _stack_end, _heap_start},
    {"Heap size", _heap_start, _heap_end},
    {"Total memory used", __ps7_ddr_base_addr, _end},
};

constexpr struct {
    const char* label;
    const char* address;
} kBoundaries[] = {
    {"__ps7_ddr_base_addr", __ps7_ddr_base_addr},
    {"__text_mem_base", __text_mem_base},
    {"__text_mem_end", __text_mem_end},
    {"__init_mem_base", __init_mem_base},
    {"__init_mem_end", __init_mem_end},
    {"__fini_mem_base", __fini_mem_base},
    {"__fini_mem_end", __fini_mem_end},
    {"__rodata_start", __rodata_start},
    {"__data_start", __data_start},
    {"__fixup_start", __fixup_start},
    {"__sdata_start", __sdata_start},
    {"__sbss_start", __sbss_start},
    {"__tdata_start", __tdata_start},
    {"__tbss_start", __tbss_start},
    {"__bss_start", __bss_start},
    {"__bss_end", __bss_end},
    {"_stack_end", _stack_end},
    {"_irq_stack_end", _irq_stack_end},
    {"_supervisor_stack_end", _supervisor_stack_end},
    {"_abort_stack_end", _abort_stack_end},
    {"_fiq_stack_end", _fiq_stack_end},
    {"_undef_stack_end", _undef_stack_end},
    {"_heap_start", _heap_start},
    {"_heap_end", _heap_end},
    {"__uncached_data_start", __uncached_data_start},
    {"__unchached_data_end", __uncached_data_end},
    {"_end", _end},
    {"ps7_ddr_end_addr", __ps7_ddr_end_addr},
};

void printSizes(cc::shell::IShellView& view) {
    view.print("Prints the sizes of memory regions in bytes");
    for (const auto& area : kAreas) {
        view.print("\n\r%-34s = %" PRIu32, area.label, soc::busAddress(area.end) - soc::busAddress(area.start));
    }
}

void printBoundaries(cc::shell::IShellView& view) {
    const char* separator = "";
    for (const auto& boundary : kBoundaries) {
        view.print("%s%s = 0x%" PRIx32, separator, boundary.label, soc::busAddress(boundary.address));
        separator = "\n\r";
    }
}

}  // namespace

void MemStatCmd::execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                         cc::shell::IShellMenu* /*menu*/) {
    if (arguments.size() == 0) {
        printSizes(view);
    } else if (arguments.size() == 1 && arguments.at(0) == "verbose") {
        printBoundaries(view);
    } else {
        view.print("profling mem: unknown command");
    }
}

void MemStatCmd::argumentAssistance(const cc::shell::CommandArguments& /*arguments*/, std::vector<std::string>& words) {
    words.emplace_back("verbose");
}

std::string MemStatCmd::shortDescription() const {
    return "list memory mapping";
}

std::string MemStatCmd::help() const {
    return "list memory mapping \n use \"profiling mem verbose\" to get address based overview of memory usages";
}

}  // namespace cal::kernel
