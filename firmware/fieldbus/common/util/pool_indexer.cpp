#include "fieldbus/common/util/pool_indexer.h"

#include <utility>

namespace fieldbus::common::util {

PoolIndexer::PoolIndexer(std::string name, std::uint32_t count, std::shared_ptr<cc::syslog::ILogger> logger)
    : mFreeIndices(count), mName(std::move(name)), mCount(count), mLogger(std::move(logger)) {
    for (std::uint32_t index = 0; index < count; ++index) {
        mFreeIndices.push(index);
    }
}

std::optional<std::uint32_t> PoolIndexer::takeIndex() {
    std::uint32_t index = 0;
    if (!mFreeIndices.pop(index)) {
        return std::nullopt;
    }
    if (const std::uint32_t inUse = ++mInUse; inUse > mHighWater) {
        mHighWater = inUse;
    }
    return index;
}

void PoolIndexer::returnIndex(std::uint32_t index) {
    --mInUse;
    mFreeIndices.push(index);
}

}  // namespace fieldbus::common::util
