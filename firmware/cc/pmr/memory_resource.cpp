/*
 * Provides two resources without state, one that passes requests on to the global new and delete
 * and one that refuses them, each through a single shared instance. Both instances are
 * `constinit`, so constructors of other static objects can already use them.
 */
#include "cc/pmr/memory_resource.h"

#include <new>

namespace cc::pmr {
namespace {

constinit memory_resource_heap theHeapResource;
constinit NullMemoryResource theNullResource;

constexpr bool isOverAligned(std::size_t alignment) {
    return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}

}  // namespace

void* memory_resource_heap::do_allocate(std::size_t bytes, std::size_t alignment) {
    return isOverAligned(alignment) ? ::operator new (bytes, std::align_val_t{alignment}) : ::operator new(bytes);
}

void memory_resource_heap::do_deallocate(void* block, std::size_t /*bytes*/, std::size_t alignment) {
    // The form of delete must match the form of new, so both methods decide by the same test, and
    // the caller must pass the alignment it allocated with.
    if (isOverAligned(alignment)) {
        ::operator delete (block, std::align_val_t{alignment});
    } else {
        ::operator delete(block);
    }
}

bool memory_resource_heap::do_is_equal(const memory_resource& other) const noexcept {
    // Heap resources hold no state, so a block from one may be released through another.
    return dynamic_cast<const memory_resource_heap*>(&other) != nullptr;
}

void* NullMemoryResource::do_allocate(std::size_t /*bytes*/, std::size_t /*alignment*/) {
    throw std::bad_alloc();
}

void NullMemoryResource::do_deallocate(void* /*block*/, std::size_t /*bytes*/, std::size_t /*alignment*/) {}

bool NullMemoryResource::do_is_equal(const memory_resource& other) const noexcept {
    return this == &other;
}

memory_resource& heapResource() {
    return theHeapResource;
}

memory_resource& nullResource() {
    return theNullResource;
}

}  // namespace cc::pmr
