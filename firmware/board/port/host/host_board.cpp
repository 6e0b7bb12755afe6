// Natively the host's own libraries keep each thread's state, and lock their heap.
// The two ways out of the boot loader end the process. There is no core 1 to hand back.
#include <cstdio>
#include <cstdlib>

#include "board/fatal.h"
#include "board/handoff.h"
#include "board/runtime/library_state.h"
#include "board/start.h"

void exceptionReport(const char* text, const os::ExceptionFrame* /*frame*/) {
    std::fprintf(stderr, "[EXCEPTION]: %s\n", text);
    std::abort();
}

void handOffToEntry(const void* entry) {
    std::fprintf(stderr, "handoff to %p\n", entry);
    std::_Exit(EXIT_SUCCESS);
}

void returnCore1ToBootRom() {}

namespace board {

LibraryState* createLibraryState() {
    return nullptr;
}

void destroyLibraryState(LibraryState* /*state*/) {}

void selectLibraryState(LibraryState* /*state*/) {}

os::Mutex& heapMutex() {
    static constinit os::Mutex mutex("heap");
    return mutex;
}

}  // namespace board
