/* The layout of an image. The first-stage loader places it whole, so nothing is copied at reset. */

ENTRY(vectorTable)

/* Each of these draws one of our files in before the libraries can offer their own, which are unsafe under preemption. */
EXTERN(abort _sbrk _write __cxa_allocate_exception __cxa_get_globals __cxa_guard_acquire __wrap_fflush __wrap__malloc_r)

MEMORY
{
    ONCHIP : ORIGIN = 0x00000000, LENGTH = 0x30000
    DDR    : ORIGIN = 0x03D00000, LENGTH = 0x04300000
}

__ps7_ddr_base_addr = ORIGIN(DDR);
__ps7_ddr_end_addr = ORIGIN(DDR) + LENGTH(DDR);

SECTIONS
{
    .text : {
        __text_mem_base = .;
        KEEP(*(.vectors))
        *(.text .text.*)
        __text_mem_end = .;
    } > DDR

    .init : { __init_mem_base = .; KEEP(*(.init)) __init_mem_end = .; } > DDR
    .fini : { __fini_mem_base = .; KEEP(*(.fini)) __fini_mem_end = .; } > DDR
    .rodata : { __rodata_start = .; *(.rodata .rodata.*) *(.ARM.extab .ARM.extab.*) } > DDR
    .data : { __data_start = .; *(.data .data.*) } > DDR

    .mmu_tbl : ALIGN(16K) { KEEP(*(.mmu_tbl)) } > DDR

    .ARM.exidx : { __exidx_start = .; *(.ARM.exidx .ARM.exidx.*) __exidx_end = .; } > DDR
    .preinit_array : { __preinit_array_start = .; KEEP(*(.preinit_array)) __preinit_array_end = .; } > DDR
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > DDR
    .fini_array : { __fini_array_start = .; KEEP(*(.fini_array .fini_array.*)) __fini_array_end = .; } > DDR

    .bss (NOLOAD) : ALIGN(16) {
        /* This processor has no small-data or thread-data areas. The reports name them all the same. */
        __fixup_start = .; __sdata_start = .; __sbss_start = .; __tdata_start = .; __tbss_start = .;
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    } > DDR

    /* Each name is the low end of its stack, and so the top of the one before. */
    .stack (NOLOAD) : ALIGN(16) {
        _stack_end = .;            . += 4M;
        _irq_stack_end = .;        . += 1K;
        _supervisor_stack_end = .; . += 2K;
        _abort_stack_end = .;      . += 1K;
        _fiq_stack_end = .;        . += 1K;
        _undef_stack_end = .;      . += 1K;
        _stacks_top = .;
    } > DDR

    /* The heap takes what lies between the stacks and the uncached data at the top of DDR, so that a release's largest
       buffer (20 MiB) and its largest LZMA dictionary (16 MiB) fit beside all that the image holds while it loads. */
    .heap (NOLOAD) : ALIGN(16) { _heap_start = .; . = ORIGIN(DDR) + LENGTH(DDR) - 1M; _heap_end = .; } > DDR

    .uncached_data (NOLOAD) : ALIGN(1M) {
        __uncached_data_start = .;
        *(.uncached_data .uncached_data.*)
        . = __uncached_data_start + 1M;
        __uncached_data_end = .;
    } > DDR
    _end = __uncached_data_end;

    /* The security library's key area and pool lie here. It is neither loaded nor cleared. */
    .onchip (NOLOAD) : { OnchipBase = .; . += LENGTH(ONCHIP); } > ONCHIP
}

ASSERT(vectorTable == ORIGIN(DDR), "the vector table must open the image")
ASSERT(_end <= __ps7_ddr_end_addr, "the image must end below 0x08000000")
ASSERT(_heap_end - _heap_start >= 20M, "the heap must hold at least 20 MiB")
