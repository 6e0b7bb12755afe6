// The only pointer to an object that someone else owns and lends out. The owner is told when it is released.
#pragma once

#include <cstdint>
#include <memory>

namespace cc {

class IResourceOwner {
public:
    virtual ~IResourceOwner() = default;
    virtual void release(std::int16_t id) = 0;
};

struct ReleaseToOwner {
    static constexpr std::int16_t kNoId = -1;

    void operator()(const void* /*object*/) const noexcept {
        try {
            if (owner != nullptr) {
                owner->release(id);
            }
        } catch (...) {
            // This runs in destructors, where nobody could act on it.
        }
    }

    IResourceOwner* owner = nullptr;
    std::int16_t id = kNoId;
};

template <typename T>
using rc_unique_ptr = std::unique_ptr<T, ReleaseToOwner>;

}  // namespace cc
