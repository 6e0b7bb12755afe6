// A lock-free queue of trivially copyable values that takes all its memory at construction (at most 65534 values).
// `push` answers false when it is full and `pop` when it is empty; any task, interrupt handler or core may call them.
#pragma once

#include <boost/lockfree/queue.hpp>

namespace cc {

template <typename T>
using BoundedQueue = boost::lockfree::queue<T, boost::lockfree::fixed_sized<true>>;

}  // namespace cc
