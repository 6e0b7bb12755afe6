#pragma once

// Leaves the boot loader for good. The firmware starts on core 0 with interrupts masked, the kernel's tick stopped, the
// MMU on under our table, all of memory written back and the system watchdog still running. An odd address starts it
// in Thumb state.
extern "C" [[noreturn]] void handOffToEntry(const void* entry);
