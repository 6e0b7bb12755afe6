// Hands out the slot numbers of a fixed pool. After construction it takes no lock and does not allocate, and any task
// may use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cc/bounded_queue.h"
#include "cc/syslog/logger.h"

namespace fieldbus::common::util {

class PoolIndexer {
public:
    PoolIndexer(std::string name, std::uint32_t count, std::shared_ptr<cc::syslog::ILogger> logger);
    virtual ~PoolIndexer() = default;

    [[nodiscard]] const std::string& name() const { return mName; }
    [[nodiscard]] std::uint32_t count() const { return mCount; }
    [[nodiscard]] std::uint32_t inUse() const { return mInUse; }
    // The most slots ever in use at a time. A peak that two tasks reach together may be missed.
    [[nodiscard]] std::uint32_t highWater() const { return mHighWater; }

protected:
    // Nothing when all slots are in use.
    [[nodiscard]] std::optional<std::uint32_t> takeIndex();
    void returnIndex(std::uint32_t index);

private:
    cc::BoundedQueue<std::uint32_t> mFreeIndices;
    std::string mName;
    std::uint32_t mCount;
    std::atomic<std::uint32_t> mInUse = 0;
    std::atomic<std::uint32_t> mHighWater = 0;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
};

}  // namespace fieldbus::common::util
