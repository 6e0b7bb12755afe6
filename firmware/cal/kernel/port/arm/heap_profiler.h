// Records who allocated how much, and from where, for as long as the blocks live. Recording never allocates; an
// allocation that finds the table full is left out. Any task may use it.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "board/runtime/heap_observer.h"
#include "kernel/task.h"

namespace cal::kernel {

class HeapProfiler final : private board::HeapObserver {
public:
    struct Range {
        std::uint32_t first;
        std::uint32_t size;

        // Both ends belong to it.
        [[nodiscard]] bool holds(std::uint32_t address) const { return address >= first && address - first <= size; }
    };

    // It follows the heap from now on, but records nothing until it is started. There must be only one.
    explicit HeapProfiler(std::uint32_t maximum);
    HeapProfiler(const HeapProfiler&) = delete;
    HeapProfiler& operator=(const HeapProfiler&) = delete;
    ~HeapProfiler();

    void setRunning(bool running);
    // Allocations by that task, or with such a return address on their stack, are not recorded.
    void blacklistThread(const std::string& name);
    void blacklist(Range code);
    // Such return addresses are left out of the traces.
    void skip(Range code);

    // Copies the live allocations, oldest first, and answers their number.
    std::size_t takeSnapshot();
    // A line for each of these positions of the snapshot, until the text has about a thousand characters.
    [[nodiscard]] std::string describe(std::uint32_t first, std::uint32_t count) const;

private:
    struct Entry {
        std::array<char, 8> threadName{};
        const void* block = nullptr;  // Null in a free entry.
        std::uint32_t sizeWord = 0;
        std::uint64_t time = 0;
        std::array<std::uint32_t, 9> trace{};
    };

    void heapProfileAlloc(void* block) override;
    void heapProfileFree(void* block) override;

    [[nodiscard]] Entry* find(const void* block);
    // False when the allocation is blacklisted.
    [[nodiscard]] bool traceStack(const os::Task& task, Entry& entry) const;

    // All of it is guarded by the heap lock.
    std::vector<Entry> mLive;
    std::vector<Entry> mSnapshot;
    std::uint64_t mSnapshotTime = 0;
    bool mRunning = false;
    std::vector<Range> mBlacklisted;
    std::vector<Range> mSkipped;
    std::set<std::string, std::less<>> mBlacklistedThreads;
};

}  // namespace cal::kernel
