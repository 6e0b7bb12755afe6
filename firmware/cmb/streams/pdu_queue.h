// A queue of short packets in a fixed number of bytes. Each takes one byte more than its length.
#pragma once

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "cmb/serialize/byte_ring.h"

namespace cmb::streams {

class PduQueue {
public:
    // Throws std::length_error from 2 GiB on.
    explicit PduQueue(std::uint32_t capacity) : mRing(makeByteRing(checked(capacity))) {}

    [[nodiscard]] bool empty() const { return mRing.empty(); }
    [[nodiscard]] std::size_t capacity() const { return mRing.capacity(); }
    [[nodiscard]] std::size_t usedBytes() const { return mRing.size(); }
    [[nodiscard]] std::size_t freeBytes() const { return mRing.reserve(); }

    // Of at most 255 bytes. False if there is no room.
    template <typename Bytes>
    [[nodiscard]] bool push(const Bytes& pdu) {
        if (freeBytes() <= pdu.size()) {
            return false;
        }
        mRing.push_back(static_cast<std::uint8_t>(pdu.size()));
        mRing.insert(mRing.end(), pdu.begin(), pdu.end());
        return true;
    }

    // These three need a queue that is not empty.
    [[nodiscard]] std::size_t frontSize() const { return mRing.front(); }
    template <typename Output>
    void copyFront(Output destination) const {
        std::copy_n(std::next(mRing.begin()), frontSize(), destination);
    }
    void pop() { mRing.erase_begin(1 + frontSize()); }
    void clear() { mRing.clear(); }

private:
    static std::uint32_t checked(std::uint32_t capacity) {
        if (capacity > INT32_MAX) {
            throw std::length_error("circular_buffer");
        }
        return capacity;
    }

    ByteRing mRing;
};

}  // namespace cmb::streams
