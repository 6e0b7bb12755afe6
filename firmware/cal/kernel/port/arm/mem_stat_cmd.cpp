#include "cal/kernel/port/arm/mem_stat_cmd.h"

#include <cinttypes>

#include "board/memory_map.h"
#include "soc/register.h"

namespace cal::kernel {
namespace {

// Each line formats its size with one %lu.
constexpr struct {
    const char* line;
    const char* start;
    const char* end;
} kAreas[] = {
    {"\n\rFirmware intructions size          = %lu", __ps7_ddr_base_addr, __text_mem_end},
    {"\n\rRead only data size                = %lu", __rodata_start, __data_start},
    {"\n\rOther data                         = %lu", __data_start, __bss_start},
    {"\n\rZero initialized static data       = %lu", __bss_start, _stack_end},
    {"\n\rInitialization time stack(s) space = %lu", _stack_end, _heap_start},
    {"\n\rHeap size                          = %lu", _heap_start, _heap_end},
    {"\n\rTotal memory used                  = %lu", __ps7_ddr_base_addr, _end},
};

// Each line formats its address with one %lx.
constexpr struct {
    const char* line;
    const char* address;
} kBoundaries[] = {
    {"__ps7_ddr_base_addr = 0x%lx", __ps7_ddr_base_addr},
    {"\n\r__text_mem_base = 0x%lx", __text_mem_base},
    {"\n\r__text_mem_end = 0x%lx", __text_mem_end},
    {"\n\r__init_mem_base = 0x%lx", __init_mem_base},
    {"\n\r__init_mem_end = 0x%lx", __init_mem_end},
    {"\n\r__fini_mem_base = 0x%lx", __fini_mem_base},
    {"\n\r__fini_mem_end = 0x%lx", __fini_mem_end},
    {"\n\r__rodata_start = 0x%lx", __rodata_start},
    {"\n\r__data_start = 0x%lx", __data_start},
    {"\n\r__fixup_start = 0x%lx", __fixup_start},
    {"\n\r__sdata_start = 0x%lx", __sdata_start},
    {"\n\r__sbss_start = 0x%lx", __sbss_start},
    {"\n\r__tdata_start = 0x%lx", __tdata_start},
    {"\n\r__tbss_start = 0x%lx", __tbss_start},
    {"\n\r__bss_start = 0x%lx", __bss_start},
    {"\n\r__bss_end = 0x%lx", __bss_end},
    {"\n\r_stack_end = 0x%lx", _stack_end},
    {"\n\r_irq_stack_end = 0x%lx", _irq_stack_end},
    {"\n\r_supervisor_stack_end = 0x%lx", _supervisor_stack_end},
    {"\n\r_abort_stack_end = 0x%lx", _abort_stack_end},
    {"\n\r_fiq_stack_end = 0x%lx", _fiq_stack_end},
    {"\n\r_undef_stack_end = 0x%lx", _undef_stack_end},
    {"\n\r_heap_start = 0x%lx", _heap_start},
    {"\n\r_heap_end = 0x%lx", _heap_end},
    {"\n\r__uncached_data_start = 0x%lx", __uncached_data_start},
    {"\n\r__unchached_data_end = 0x%lx", __uncached_data_end},
    {"\n\r_end = 0x%lx", _end},
    {"\n\rps7_ddr_end_addr = 0x%lx", __ps7_ddr_end_addr},
};

void printSizes(cc::shell::IShellView& view) {
    view.print("Prints the sizes of memory regions in bytes");
    for (const auto& area : kAreas) {
        view.print(area.line, static_cast<unsigned long>(soc::busAddress(area.end) - soc::busAddress(area.start)));
    }
}

void printBoundaries(cc::shell::IShellView& view) {
    for (const auto& boundary : kBoundaries) {
        view.print(boundary.line, static_cast<unsigned long>(soc::busAddress(boundary.address)));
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
