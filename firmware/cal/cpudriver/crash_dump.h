// Where the fatal stop leaves a copy of what it prints. The flash file system lies above it, so the application
// supplies the dump.
#pragma once

#include "cc/pmr/memory_resource.h"

namespace cal::cpudriver {

// Used with interrupts masked and the kernel frozen. Errors never stop the fatal stop: they are only remembered.
class ICrashDump {
public:
    virtual ~ICrashDump() = default;

    virtual void putc(char character) = 0;
    [[nodiscard]] virtual bool close() = 0;
    // The first error, or null.
    [[nodiscard]] virtual const char* error() const = 0;
};

// Takes all its memory from the resource, never from the heap.
using CrashDumpFactory = cc::pmr::unique_ptr<ICrashDump> (*)(cc::pmr::memory_resource& memory);

// Until this is called the fatal stop writes to the console only.
void setCrashDumpFactory(CrashDumpFactory factory);

}  // namespace cal::cpudriver
