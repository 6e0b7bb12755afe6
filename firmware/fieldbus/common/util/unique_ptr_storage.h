// Holders that each keep one owning pointer at a stable address. Where an interface can only carry a plain handle,
// a holder crosses it in place of the object.
#pragma once

#include <utility>
#include <vector>

#include "fieldbus/common/util/pool_indexer.h"

namespace fieldbus::common::util {

template <typename Pointer>
class UniquePtrStorage final : public PoolIndexer {
public:
    UniquePtrStorage(std::string name, std::uint32_t count)
        : PoolIndexer(std::move(name), count, nullptr), mHolders(count) {}

    // An empty holder, or null when none is free.
    [[nodiscard]] Pointer* take() {
        const auto index = takeIndex();
        return index ? at(*index) : nullptr;
    }

    // Frees the holder and gives what it held. A null holder gives an empty pointer.
    Pointer release(Pointer* holder) {
        if (holder == nullptr) {
            return {};
        }
        Pointer held = std::move(*holder);
        returnIndex(indexOf(holder));
        return held;
    }

    [[nodiscard]] Pointer* at(std::uint32_t index) { return &mHolders[index]; }

    [[nodiscard]] std::uint32_t indexOf(const Pointer* holder) const {
        return static_cast<std::uint32_t>(holder - mHolders.data());
    }

private:
    std::vector<Pointer> mHolders;
};

}  // namespace fieldbus::common::util
