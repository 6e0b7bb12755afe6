// Polymorphic memory resources. A resource that cannot allocate raises std::bad_alloc.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>

namespace cc::pmr {

using std::pmr::memory_resource;
using std::pmr::polymorphic_allocator;

class memory_resource_heap final : public memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const memory_resource& other) const noexcept override;
};

class NullMemoryResource final : public memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const memory_resource& other) const noexcept override;
};

memory_resource& heapResource();
memory_resource& nullResource();

// Destroys an object and returns its memory to the resource that made it, also through a pointer to its first base.
struct deleter {
    memory_resource* resource = nullptr;
    std::size_t size = 0;
    std::size_t alignment = 0;

    template <typename T>
    void operator()(T* object) const {
        object->~T();
        resource->deallocate(object, size, alignment);
    }
};

template <typename T>
using unique_ptr = std::unique_ptr<T, deleter>;

template <typename T, typename... Arguments>
unique_ptr<T> make_unique(memory_resource& resource, Arguments&&... arguments) {
    T* object = polymorphic_allocator<>(&resource).new_object<T>(std::forward<Arguments>(arguments)...);
    return unique_ptr<T>(object, deleter{&resource, sizeof(T), alignof(T)});
}

}  // namespace cc::pmr
