// The linker leads the allocator's entries through the wrappers at the end of this file.
#include "board/runtime/heap_observer.h"

#include <malloc.h>

#include <atomic>
#include <utility>

namespace board {
namespace {

std::atomic<HeapObserver*> currentObserver{nullptr};
// Needs no atomic, because it is touched only with the heap lock held.
bool insideAllocator = false;

struct Change {
    void* released;
    void* allocated;
};

// The allocator's entries call each other, and the observer hears of the outermost call only.
template <typename Call>
void* observed(Call call) {
    // Without an observer the call takes no lock here. The pointer is loaded again under the lock
    // below, since it may have changed in between.
    if (currentObserver.load(std::memory_order_relaxed) == nullptr) {
        return call().allocated;
    }
    const HeapLock lock;
    // A realloc that calls malloc inside finds false here, and its inner call finds true. Each
    // level puts back what it found, so only the outer one reports.
    const bool nested = std::exchange(insideAllocator, true);
    const Change change = call();
    insideAllocator = nested;
    if (HeapObserver* const observer = nested ? nullptr : currentObserver.load()) {
        // The release goes first: a realloc that stays in place reports the same address twice,
        // and the observer must end with it allocated.
        if (change.released != nullptr) {
            observer->heapProfileFree(change.released);
        }
        if (change.allocated != nullptr) {
            observer->heapProfileAlloc(change.allocated);
        }
    }
    return change.allocated;
}

}  // namespace

void setHeapObserver(HeapObserver* observer) {
    // The lock waits out a report under way in another task, so the former observer gets no call
    // after this returns.
    const HeapLock lock;
    currentObserver = observer;
}

HeapLock::HeapLock() {
    __malloc_lock(_REENT);
}

HeapLock::~HeapLock() {
    __malloc_unlock(_REENT);
}

extern "C" {

decltype(_malloc_r) __real__malloc_r;
decltype(_memalign_r) __real__memalign_r;
decltype(_realloc_r) __real__realloc_r;
decltype(_free_r) __real__free_r;

void* __wrap__malloc_r(_reent* state, std::size_t size) {
    return observed([=] { return Change{nullptr, __real__malloc_r(state, size)}; });
}

void* __wrap__memalign_r(_reent* state, std::size_t alignment, std::size_t size) {
    return observed([=] { return Change{nullptr, __real__memalign_r(state, alignment, size)}; });
}

void* __wrap__realloc_r(_reent* state, void* block, std::size_t size) {
    return observed([=] {
        void* const moved = __real__realloc_r(state, block, size);
        return Change{moved != nullptr ? block : nullptr, moved};
    });
}

void __wrap__free_r(_reent* state, void* block) {
    observed([=] {
        __real__free_r(state, block);
        return Change{block, nullptr};
    });
}
}

}  // namespace board
