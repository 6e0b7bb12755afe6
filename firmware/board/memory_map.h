// The boundaries that image.ld defines. They exist in ARM images only.
#pragma once

#include <cstddef>

// An object with this attribute lies in the uncached window, which the reset code does not clear.
#define BOARD_UNCACHED [[gnu::section(".uncached_data,\"aw\",%nobits @")]]

extern "C" {
extern char __ps7_ddr_base_addr[], __ps7_ddr_end_addr[];
extern char __text_mem_base[], __text_mem_end[], __init_mem_base[], __init_mem_end[], __fini_mem_base[],
    __fini_mem_end[];
extern char __rodata_start[], __data_start[], __exidx_start[], __fixup_start[];
extern char __sdata_start[], __sbss_start[], __tdata_start[], __tbss_start[], __bss_start[], __bss_end[];
extern char _stack_end[], _irq_stack_end[], _supervisor_stack_end[], _abort_stack_end[], _fiq_stack_end[],
    _undef_stack_end[];
extern char _heap_start[], _heap_end[], __uncached_data_start[], __uncached_data_end[], _end[], OnchipBase[];
}

namespace board {

// The top of the heap area belongs to the fatal stop.
constexpr std::size_t kFatalStopReserve = 320 * 1024;

}  // namespace board
