// The break and the locks under the C library's allocator.
#include <malloc.h>

#include <cstddef>
#include <utility>

#include "board/fatal.h"
#include "board/memory_map.h"
#include "board/runtime/context.h"
#include "board/runtime/library_state.h"

namespace {

constinit os::Mutex heapLock("heap");
constinit os::Mutex environmentLock("environment");
char* heapBreak = _heap_start;

void heapContextCheck() {
    if (board::inIllegalContext()) {
        local_abort();
    }
}

}  // namespace

os::Mutex& board::heapMutex() {
    return heapLock;
}

extern "C" {

void* _sbrk(std::ptrdiff_t increment) {
    const std::ptrdiff_t roomAbove = _heap_end - heapBreak - static_cast<std::ptrdiff_t>(board::kFatalStopReserve);
    // The request is compared with distances, so the new break is computed only once it is known
    // to lie in range. With 4096 bytes of room, 4096 succeeds and 4097 gets -1 with the break
    // unmoved; a negative increment may go down to `_heap_start` and no lower.
    if (increment > roomAbove || increment < _heap_start - heapBreak) {
        return reinterpret_cast<void*>(-1);
    }
    // The old break is the start of the newly granted memory, and an increment of 0 just reads it.
    return std::exchange(heapBreak, heapBreak + increment);
}

void __malloc_lock(_reent* /*state*/) {
    heapContextCheck();
    if (heapLock.lock() != os::Error::None) {
        local_abort();
    }
}

void __malloc_unlock(_reent* /*state*/) {
    if (heapLock.unlock() != os::Error::None) {
        local_abort();
    }
}

void __env_lock(_reent* /*state*/) {
    static_cast<void>(environmentLock.lock());
}

void __env_unlock(_reent* /*state*/) {
    static_cast<void>(environmentLock.unlock());
}
}
