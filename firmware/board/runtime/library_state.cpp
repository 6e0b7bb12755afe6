#include "board/runtime/library_state.h"

#include <cxxabi.h>
#include <reent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "board/fatal.h"
#include "board/runtime/context.h"
#include "kernel/partition.h"

// As the C++ ABI for ARM lays it out.
struct __cxxabiv1::__cxa_eh_globals {
    void* caughtExceptions = nullptr;
    unsigned uncaughtExceptions = 0;
    void* propagatingExceptions = nullptr;
};

extern "C" void __sinit(_reent* state);

namespace board {

struct LibraryState {
    _reent reent;
    abi::__cxa_eh_globals exceptions;
};

namespace {

os::PartitionArea<LibraryState, kMaxTasks> area;
constinit os::Partition states = area.partition();

LibraryState* selected = nullptr;
// For all that is no task. Interrupt handlers can share one, since a nested handler ends before the outer goes on.
constinit std::array<abi::__cxa_eh_globals, 2> exceptionsOfCore;

void shareStandardStreams(_reent& reent) {
    __sinit(_global_impure_ptr);
    reent._stdin = _global_impure_ptr->_stdin;
    reent._stdout = _global_impure_ptr->_stdout;
    reent._stderr = _global_impure_ptr->_stderr;
    reent.__sdidinit = 1;
}

void freeHeapMemoryOf(_reent& reent) {
    // The streams are not this task's to close.
    reent.__sdidinit = 0;
    _reclaim_reent(&reent);
    // The library forgets the powers of five that printing a real number has cached.
    while (reent._p5s != nullptr) {
        std::free(std::exchange(reent._p5s, reent._p5s->_next));
    }
}

}  // namespace

LibraryState* createLibraryState() {
    void* block = states.get();
    if (block == nullptr) {
        local_abort();
    }
    auto* state = new (block) LibraryState;
    _REENT_INIT_PTR(&state->reent);
    shareStandardStreams(state->reent);
    return state;
}

void destroyLibraryState(LibraryState* state) {
    if (state == nullptr) {
        return;
    }
    if (const soc::InterruptMask masked; state == selected) {
        selectLibraryState(nullptr);
    }
    freeHeapMemoryOf(state->reent);
    if (!states.put(state)) {
        local_abort();
    }
}

void selectLibraryState(LibraryState* state) {
    selected = state;
    _impure_ptr = state != nullptr ? &state->reent : _global_impure_ptr;
}

}  // namespace board

abi::__cxa_eh_globals* abi::__cxa_get_globals() noexcept {
    const bool inTask = !board::inIllegalContext() && board::selected != nullptr;
    return inTask ? &board::selected->exceptions : &board::exceptionsOfCore[soc::coreId()];
}

abi::__cxa_eh_globals* abi::__cxa_get_globals_fast() noexcept {
    return __cxa_get_globals();
}
