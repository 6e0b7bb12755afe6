// Lets one observer follow the C library's allocator.
#pragma once

namespace board {

// Called with the heap lock held, on the allocating task. It must not allocate.
class HeapObserver {
public:
    virtual void heapProfileAlloc(void* block) = 0;
    virtual void heapProfileFree(void* block) = 0;

protected:
    ~HeapObserver() = default;
};

// Null takes the observer away.
void setHeapObserver(HeapObserver* observer);

// Keeps other tasks out of the heap for a scope. Nests.
class HeapLock {
public:
    HeapLock();
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;
    ~HeapLock();
};

}  // namespace board
