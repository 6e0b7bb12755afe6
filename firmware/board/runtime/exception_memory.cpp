// Memory for exceptions in flight. It comes from the heap, or from a small lock-free reserve when the heap is
// exhausted or may not be used, as on core 1.
#include <cxxabi.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "board/runtime/context.h"

namespace {

// The library keeps its header, of 128 bytes, right before the thrown object, and expects it zeroed.
constexpr std::size_t kHeaderRoom = 192;

struct Reserve {
    alignas(std::max_align_t) std::array<std::byte, 1024> bytes;
    std::atomic<bool> taken;
};

constinit std::array<Reserve, 32> reserves{};

std::byte* allocate(std::size_t size) {
    void* block = board::inIllegalContext() ? nullptr : std::malloc(size);
    for (auto reserve = reserves.begin(); block == nullptr; ++reserve) {
        if (reserve == reserves.end() || size > reserve->bytes.size()) {
            std::terminate();
        }
        if (!reserve->taken.exchange(true)) {
            block = reserve->bytes.data();
        }
    }
    return static_cast<std::byte*>(std::memset(block, 0, kHeaderRoom));
}

void release(void* block) {
    for (Reserve& reserve : reserves) {
        if (block == reserve.bytes.data()) {
            reserve.taken = false;
            return;
        }
    }
    std::free(block);
}

}  // namespace

void* abi::__cxa_allocate_exception(std::size_t size) noexcept {
    return allocate(kHeaderRoom + size) + kHeaderRoom;
}

void abi::__cxa_free_exception(void* object) noexcept {
    release(static_cast<std::byte*>(object) - kHeaderRoom);
}

abi::__cxa_dependent_exception* abi::__cxa_allocate_dependent_exception() noexcept {
    return reinterpret_cast<__cxa_dependent_exception*>(allocate(kHeaderRoom));
}

void abi::__cxa_free_dependent_exception(__cxa_dependent_exception* exception) noexcept {
    release(exception);
}
