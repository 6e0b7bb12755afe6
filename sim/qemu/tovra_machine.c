/*
 * The Tovra controller board: a Zynq-7000 with two cores. QEMU's own models serve where they are faithful; the rest
 * comes from the library named by TOVRA_DEVICES, which is configured by the file named by TOVRA_SETTINGS.
 * The machine also does the first-stage loader's job for the ELF file given with -kernel.
 */
#include "qemu/osdep.h"

#include <dlfcn.h>

#include "chardev/char.h"
#include "cpu.h"
#include "elf.h"
#include "hw/boards.h"
#include "hw/char/cadence_uart.h"
#include "hw/cpu/a9mpcore.h"
#include "hw/irq.h"
#include "hw/loader.h"
#include "hw/net/cadence_gem.h"
#include "hw/qdev-clock.h"
#include "hw/qdev-properties-system.h"
#include "hw/sd/sdhci.h"
#include "net/net.h"
#include "qapi/error.h"
#include "qemu/error-report.h"
#include "qemu/main-loop.h"
#include "qemu/units.h"
#include "sysemu/cpu-timers.h"
#include "sysemu/reset.h"
#include "sysemu/runstate.h"
#include "sysemu/sysemu.h"
#include "tovra_devices.h"

/* QEMU's configure leaves warnings as warnings for its own sources; in ours they are errors. */
#pragma GCC diagnostic error "-Wall"

#define CORES 2
#define CORE_ID_REGISTER 0x413FC090
#define SLCR_IDCODE 0x530
#define SLCR_LOCK 0x004
#define SLCR_UNLOCK 0x008
#define SLCR_IO_PLL_CTRL 0x108
#define SLCR_UART_CLK_CTRL 0x154
#define SLCR_LOCK_KEY 0x767B
#define SLCR_UNLOCK_KEY 0xDF0D
/* The I/O PLL multiplies the oscillator by 30, to 1000 MHz. */
#define IO_PLL_AT_1000_MHZ 0x0001E008
/* Both UARTs take the I/O PLL divided by 10: 100 MHz. */
#define UART_CLOCKS_AT_100_MHZ 0x00000A03
#define CHIP_IDCODE 0x03727093
#define OSCILLATOR_HZ 33333333
#define DDR_SIZE (256 * MiB)
#define FIRST_SHARED_INTERRUPT 32

#define UART_BASE 0xE0000000
#define GEM_BASE 0xE000B000
#define SD_HOST_BASE 0xE0100000
#define SLCR_BASE 0xF8000000
#define MPCORE_BASE 0xF8F00000
#define L2_BASE 0xF8F02000
#define HIGH_OCM_BASE 0xFFFF0000
#define BOOT_ROM_WAIT_LOOP 0xFFFFFF2C
#define CORE1_START_ADDRESS 0xFFFFFFF0
/* The first-stage loader reads the image from the start of the first flash chip, up to the crash area. */
#define BOOT_AREA_SIZE 0x220000

static const struct TovraDevices *devices;
static ARMCPU *cores[CORES];
static DeviceState *mpcore;
static DeviceState *slcr;
static QEMUTimer *alarm_timer;
static uint32_t entry_point;

static qemu_irq interrupt(unsigned id)
{
    return qdev_get_gpio_in(mpcore, id - FIRST_SHARED_INTERRUPT);
}

static void add_io(const MemoryRegionOps *ops, uint32_t base, uint64_t size, int priority)
{
    MemoryRegion *region = g_new(MemoryRegion, 1);

    memory_region_init_io(region, NULL, ops, (void *)(uintptr_t)base, "tovra", size);
    memory_region_add_subregion_overlap(get_system_memory(), base, region, priority);
}

static void add_device(DeviceState *device, uint32_t base, unsigned interrupt_id)
{
    sysbus_realize_and_unref(SYS_BUS_DEVICE(device), &error_fatal);
    sysbus_mmio_map(SYS_BUS_DEVICE(device), 0, base);
    sysbus_connect_irq(SYS_BUS_DEVICE(device), 0, interrupt(interrupt_id));
}

/* An address that nothing serves is reported, and aborts the access as the interconnect does. */

static MemTxResult unserved_write(void *opaque, hwaddr address, uint64_t value, unsigned size, MemTxAttrs attrs)
{
    error_report("nothing serves the address 0x%08" HWADDR_PRIx, address);
    return MEMTX_DECODE_ERROR;
}

static MemTxResult unserved_read(void *opaque, hwaddr address, uint64_t *value, unsigned size, MemTxAttrs attrs)
{
    *value = 0;
    return unserved_write(opaque, address, 0, size, attrs);
}

static const MemoryRegionOps unserved_ops = { .read_with_attrs = unserved_read, .write_with_attrs = unserved_write };

/* The models' registers. */

static uint64_t model_read(void *base, hwaddr offset, unsigned size)
{
    return devices->read((uintptr_t)base + offset);
}

static void model_write(void *base, hwaddr offset, uint64_t value, unsigned size)
{
    devices->write((uintptr_t)base + offset, value);
}

static const MemoryRegionOps model_ops = { .read = model_read, .write = model_write, .valid = { 4, 4 } };

/* The system-level control registers are QEMU's, but the models follow the pin multiplexing and resets in them. */

static MemoryRegion *slcr_registers(void)
{
    return sysbus_mmio_get_region(SYS_BUS_DEVICE(slcr), 0);
}

static uint32_t host_system_control(uint32_t offset)
{
    uint64_t value;

    memory_region_dispatch_read(slcr_registers(), offset, &value, MO_32, MEMTXATTRS_UNSPECIFIED);
    return value;
}

static uint64_t slcr_read(void *opaque, hwaddr offset, unsigned size)
{
    return offset == SLCR_IDCODE ? CHIP_IDCODE : host_system_control(offset);
}

static void slcr_write(void *opaque, hwaddr offset, uint64_t value, unsigned size)
{
    memory_region_dispatch_write(slcr_registers(), offset, value, MO_32, MEMTXATTRS_UNSPECIFIED);
    devices->systemControlWritten(offset);
}

static const MemoryRegionOps slcr_ops = { .read = slcr_read, .write = slcr_write, .valid = { 4, 4 } };

static void set_system_control(uint32_t offset, uint32_t value)
{
    memory_region_dispatch_write(slcr_registers(), offset, value, MO_32, MEMTXATTRS_UNSPECIFIED);
}

/* The clocks as the first-stage loader leaves them; the UARTs' line rate follows from them. */
static void set_clocks(void)
{
    set_system_control(SLCR_UNLOCK, SLCR_UNLOCK_KEY);
    set_system_control(SLCR_IO_PLL_CTRL, IO_PLL_AT_1000_MHZ);
    set_system_control(SLCR_UART_CLK_CTRL, UART_CLOCKS_AT_100_MHZ);
    set_system_control(SLCR_LOCK, SLCR_LOCK_KEY);
}

/* What the models may ask of the machine. */

static void host_map(uint32_t base, uint32_t size)
{
    add_io(&model_ops, base, size, 0);
}

static int64_t host_now(void)
{
    return qemu_clock_get_ns(QEMU_CLOCK_VIRTUAL);
}

static void host_set_alarm(int64_t time)
{
    if (time < 0) {
        timer_del(alarm_timer);
    } else {
        timer_mod(alarm_timer, time);
    }
}

static void host_set_interrupt(unsigned id, bool level)
{
    qemu_set_irq(interrupt(id), level);
}

static void host_read_memory(uint32_t address, void *bytes, size_t size)
{
    cpu_physical_memory_read(address, bytes, size);
}

static void host_write_memory(uint32_t address, const void *bytes, size_t size)
{
    cpu_physical_memory_write(address, bytes, size);
}

static void host_reset_board(void)
{
    qemu_system_reset_request(SHUTDOWN_CAUSE_GUEST_RESET);
}

static void on_readable(void *descriptor)
{
    devices->readable((intptr_t)descriptor);
}

static void host_watch(int descriptor, bool watched)
{
    qemu_set_fd_handler(descriptor, watched ? on_readable : NULL, NULL, (void *)(intptr_t)descriptor);
}

static void on_alarm(void *opaque)
{
    devices->alarm();
}

static void on_exit_of_qemu(Notifier *notifier, void *data)
{
    devices->powerOff();
}

static void load_device_models(void)
{
    static const struct TovraHost host = {
        .map = host_map,
        .now = host_now,
        .skip = icount_skip,
        .setAlarm = host_set_alarm,
        .setInterrupt = host_set_interrupt,
        .readMemory = host_read_memory,
        .writeMemory = host_write_memory,
        .systemControl = host_system_control,
        .resetBoard = host_reset_board,
        .watch = host_watch,
    };
    static Notifier exit_notifier = { .notify = on_exit_of_qemu };
    const char *path = getenv("TOVRA_DEVICES");
    const char *settings = getenv("TOVRA_SETTINGS");
    void *library = path && settings ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
    TovraCreateDevices *create = library ? dlsym(library, TOVRA_DEVICES_ENTRY) : NULL;

    if (!create) {
        error_report("cannot load the device models: %s", dlerror() ?: "TOVRA_DEVICES or TOVRA_SETTINGS is not set");
        exit(EXIT_FAILURE);
    }
    alarm_timer = timer_new_ns(QEMU_CLOCK_VIRTUAL, on_alarm, NULL);
    devices = create(&host, settings);
    qemu_add_exit_notifier(&exit_notifier);
}

/* DRAM wakes up holding anything but zeros. One piece of noise, mapped copy-on-write all over it, costs no time. */
static void fill_with_noise(MemoryRegion *ram)
{
    const size_t piece = 1 * MiB;
    g_autofree uint32_t *noise = g_malloc(piece);
    g_autoptr(GRand) random = g_rand_new_with_seed(1);
    int file = memfd_create("noise", 0);
    char *start = memory_region_get_ram_ptr(ram);

    for (size_t i = 0; i < piece / sizeof *noise; i++) {
        noise[i] = g_rand_int(random);
    }
    bool ok = qemu_write_full(file, noise, piece) == piece;
    for (size_t offset = 0; ok && offset < memory_region_size(ram); offset += piece) {
        ok = mmap(start + offset, piece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file, 0) != MAP_FAILED;
    }
    if (!ok) {
        error_report("cannot fill the memory: %s", strerror(errno));
        exit(EXIT_FAILURE);
    }
    close(file);
}

static void create_memory(MachineState *machine)
{
    MemoryRegion *high_ocm = g_new(MemoryRegion, 1);

    add_io(&unserved_ops, 0, 4 * GiB, -1);
    memory_region_add_subregion(get_system_memory(), 0, machine->ram);
    fill_with_noise(machine->ram);
    memory_region_init_ram(high_ocm, NULL, "high-ocm", 64 * KiB, &error_fatal);
    memory_region_add_subregion(get_system_memory(), HIGH_OCM_BASE, high_ocm);
}

static void create_processor(MachineState *machine)
{
    for (int i = 0; i < CORES; i++) {
        Object *core = object_new(machine->cpu_type);

        object_property_set_bool(core, "has_el3", false, &error_fatal);
        object_property_set_int(core, "midr", CORE_ID_REGISTER, &error_fatal);
        object_property_set_int(core, "reset-cbar", MPCORE_BASE, &error_fatal);
        qdev_realize(DEVICE(core), NULL, &error_fatal);
        cores[i] = ARM_CPU(core);
    }

    mpcore = qdev_new(TYPE_A9MPCORE_PRIV);
    qdev_prop_set_uint32(mpcore, "num-cpu", CORES);
    sysbus_realize_and_unref(SYS_BUS_DEVICE(mpcore), &error_fatal);
    sysbus_mmio_map(SYS_BUS_DEVICE(mpcore), 0, MPCORE_BASE);
    for (int i = 0; i < CORES; i++) {
        sysbus_connect_irq(SYS_BUS_DEVICE(mpcore), i, qdev_get_gpio_in(DEVICE(cores[i]), ARM_CPU_IRQ));
        sysbus_connect_irq(SYS_BUS_DEVICE(mpcore), CORES + i, qdev_get_gpio_in(DEVICE(cores[i]), ARM_CPU_FIQ));
    }
    sysbus_create_simple("l2x0", L2_BASE, NULL);
}

static void create_system_control(MachineState *machine)
{
    Clock *oscillator = clock_new(OBJECT(machine), "oscillator");

    clock_set_hz(oscillator, OSCILLATOR_HZ);
    slcr = qdev_new("xilinx-zynq_slcr");
    qdev_connect_clock_in(slcr, "ps_clk", oscillator);
    sysbus_realize_and_unref(SYS_BUS_DEVICE(slcr), &error_fatal);
    add_io(&slcr_ops, SLCR_BASE, memory_region_size(slcr_registers()), 0);
}

/* The console's line leads to the models, which know the board time of each character. The UART hands it each one
 * when its stop bit has ended, at the rate that the firmware gave the UART. */

static int console_write(Chardev *line, const uint8_t *bytes, int size)
{
    devices->console((const char *)bytes, size);
    return size;
}

static void describe_console(ObjectClass *class, void *data)
{
    CHARDEV_CLASS(class)->chr_write = console_write;
}

static const TypeInfo console_types[] = {
    { .name = "chardev-tovra", .parent = TYPE_CHARDEV, .class_init = describe_console },
};

DEFINE_TYPES(console_types)

static void create_uart(int number, unsigned interrupt_id)
{
    DeviceState *uart = qdev_new(TYPE_CADENCE_UART);

    if (number == 0) {
        qdev_prop_set_chr(uart, "chardev", qemu_chardev_new("console", "chardev-tovra", NULL, NULL, &error_fatal));
    }
    qdev_connect_clock_in(uart, "refclk", qdev_get_clock_out(slcr, number ? "uart1_ref_clk" : "uart0_ref_clk"));
    add_device(uart, UART_BASE + number * 0x1000, interrupt_id);
}

static void create_ethernet(void)
{
    DeviceState *gem = qdev_new(TYPE_CADENCE_GEM);

    if (nd_table[0].used) {
        qdev_set_nic_properties(gem, &nd_table[0]);
    }
    CADENCE_GEM(gem)->mdio_read = devices->mdioRead;
    CADENCE_GEM(gem)->mdio_write = devices->mdioWrite;
    add_device(gem, GEM_BASE, 54);
}

static void create_sd_host(void)
{
    DriveInfo *image = drive_get(IF_SD, 0, 0);
    DeviceState *host = qdev_new(TYPE_SYSBUS_SDHCI);
    DeviceState *card = qdev_new(TYPE_SD_CARD);

    qdev_prop_set_uint8(host, "sd-spec-version", 2);
    qdev_prop_set_uint64(host, "capareg", 0x69EC0080);
    add_device(host, SD_HOST_BASE, 56);
    qdev_prop_set_drive_err(card, "drive", image ? blk_by_legacy_dinfo(image) : NULL, &error_fatal);
    qdev_realize_and_unref(card, qdev_get_child_bus(host, "sd-bus"), &error_fatal);
}

/* As the boot ROM leaves core 1: waiting for an event, and then for another address than its own at 0xFFFFFFF0. */
static void place_wait_loop(void)
{
    static const uint32_t loop[] = {
        0xF57FF04F, /* dsb             */
        0xE320F002, /* wfe             */
        0xE3E0000F, /* mvn r0, #15     */
        0xE590E000, /* ldr lr, [r0]    */
        0xE12FFF1E, /* bx lr           */
    };
    static const uint32_t start_address = BOOT_ROM_WAIT_LOOP;

    rom_add_blob_fixed("wait-loop", loop, sizeof loop, BOOT_ROM_WAIT_LOOP);
    rom_add_blob_fixed("core1-start", &start_address, sizeof start_address, CORE1_START_ADDRESS);
}

/*
 * Only the bytes of the file are placed, at every reset: QEMU's own loader would also clear the .bss. An image whose
 * bytes span more than the boot area could not have been stored there, so the loader refuses it as the board's would
 * fail to start it.
 */
static void place_image(const char *path)
{
    g_autofree char *file = NULL;
    gsize size = 0;
    bool ok = path && g_file_get_contents(path, &file, &size, NULL) && size >= sizeof(Elf32_Ehdr);
    const Elf32_Ehdr *header = (const Elf32_Ehdr *)file;
    uint64_t first = UINT64_MAX, end = 0;

    ok = ok && !memcmp(header->e_ident, ELFMAG, SELFMAG) && header->e_machine == EM_ARM &&
         (uint64_t)header->e_phoff + header->e_phnum * sizeof(Elf32_Phdr) <= size;
    for (int i = 0; ok && i < header->e_phnum; i++) {
        const Elf32_Phdr *segment = (const Elf32_Phdr *)(file + header->e_phoff) + i;

        ok = (uint64_t)segment->p_offset + segment->p_filesz <= size || segment->p_filesz == 0;
        if (ok && segment->p_type == PT_LOAD && segment->p_filesz > 0) {
            first = MIN(first, segment->p_paddr);
            end = MAX(end, (uint64_t)segment->p_paddr + segment->p_filesz);
        }
    }
    if (!ok) {
        error_report("%s is not an ARM ELF file", path ?: "the image");
        exit(2);
    }
    if (end > first && end - first > BOOT_AREA_SIZE) {
        error_report("%s takes %" PRIu64 " bytes, %" PRIu64 " more than the %d bytes of the boot area, which ends "
                     "where the crash area begins", path, end - first, end - first - BOOT_AREA_SIZE, BOOT_AREA_SIZE);
        exit(2);
    }
    for (int i = 0; i < header->e_phnum; i++) {
        const Elf32_Phdr *segment = (const Elf32_Phdr *)(file + header->e_phoff) + i;

        if (segment->p_type == PT_LOAD && segment->p_filesz > 0) {
            rom_add_blob_fixed("image", file + segment->p_offset, segment->p_filesz, segment->p_paddr);
        }
    }
    entry_point = header->e_entry;
}

static void reset_machine(MachineState *machine, ShutdownCause reason)
{
    qemu_devices_reset(reason);
    set_clocks();
    devices->reset();
    for (int i = 0; i < CORES; i++) {
        cpu_reset(CPU(cores[i]));
        cpu_set_pc(CPU(cores[i]), i == 0 ? entry_point : BOOT_ROM_WAIT_LOOP);
    }
}

static void create_machine(MachineState *machine)
{
    create_memory(machine);
    create_processor(machine);
    create_system_control(machine);
    load_device_models();
    create_uart(0, 59);
    create_uart(1, 82);
    create_ethernet();
    create_sd_host();
    place_wait_loop();
    place_image(machine->kernel_filename);
}

static void describe_machine(MachineClass *machine)
{
    machine->desc = "Tovra controller board";
    machine->init = create_machine;
    machine->reset = reset_machine;
    machine->min_cpus = machine->max_cpus = machine->default_cpus = CORES;
    machine->default_cpu_type = ARM_CPU_TYPE_NAME("cortex-a9");
    machine->default_ram_size = DDR_SIZE;
    machine->default_ram_id = "ddr";
}

DEFINE_MACHINE("tovra", describe_machine)
