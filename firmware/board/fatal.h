// The two entries to the fatal stop. Both may be called from any context on either core.
#pragma once

namespace os {
struct ExceptionFrame;
}

// Prints every component's state, writes the crash dump, counts down and resets the board. `abort` leads here.
// It is defined by cal/cpudriver, which knows the abort functions.
[[noreturn]] void local_abort();

// Prints the text, with the registers, memory map and stack when there is a frame, and then aborts.
[[noreturn]] void exceptionReport(const char* text, const os::ExceptionFrame* frame = nullptr);
