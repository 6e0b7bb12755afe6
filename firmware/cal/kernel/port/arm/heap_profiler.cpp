#include "cal/kernel/port/arm/heap_profiler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "board/memory_map.h"
#include "cc/text_stream.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace cal::kernel {
namespace {

constexpr std::size_t kMaxReportLength = 1019;

// Lower-case digits, without "0x".
std::string hexDigits(std::uint32_t value) {
    std::array<char, 2 * sizeof value> digits{};
    char* end = std::to_chars(digits.begin(), digits.end(), value, 16).ptr;
    return {digits.begin(), end};
}

bool anyHolds(const std::vector<HeapProfiler::Range>& ranges, std::uint32_t address) {
    return std::any_of(ranges.begin(), ranges.end(), [=](const auto& range) { return range.holds(address); });
}

bool isCode(std::uint32_t word) {
    return word > soc::busAddress(__text_mem_base) && word < soc::busAddress(__text_mem_end);
}

}  // namespace

HeapProfiler::HeapProfiler(std::uint32_t maximum) : mLive(maximum) {
    mSnapshot.reserve(maximum);
    board::setHeapObserver(this);
}

HeapProfiler::~HeapProfiler() {
    board::setHeapObserver(nullptr);
}

void HeapProfiler::setRunning(bool running) {
    const board::HeapLock lock;
    mRunning = running;
}

void HeapProfiler::blacklistThread(const std::string& name) {
    const board::HeapLock lock;
    mBlacklistedThreads.insert(name);
}

void HeapProfiler::blacklist(Range code) {
    const board::HeapLock lock;
    mBlacklisted.push_back(code);
}

void HeapProfiler::skip(Range code) {
    const board::HeapLock lock;
    mSkipped.push_back(code);
}

std::size_t HeapProfiler::takeSnapshot() {
    const board::HeapLock lock;
    mSnapshotTime = soc::globalTimerCount();
    mSnapshot.clear();
    std::copy_if(mLive.begin(), mLive.end(), std::back_inserter(mSnapshot),
                 [](const Entry& entry) { return entry.block != nullptr; });
    std::sort(mSnapshot.begin(), mSnapshot.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    return mSnapshot.size();
}

std::string HeapProfiler::describe(std::uint32_t first, std::uint32_t count) const {
    const board::HeapLock lock;
    std::string report;
    cc::TextStream text(report);
    text << "Heap Profile Data \r\n";
    for (std::size_t i = first; i < mSnapshot.size() && i - first < count && report.size() <= kMaxReportLength; ++i) {
        const Entry& entry = mSnapshot[i];
        text << "address:" << hexDigits(soc::busAddress(entry.block)) << " allocated:1"
             << " Name:" << entry.threadName.data() << " Age:" << mSnapshotTime - entry.time
             << " size:" << entry.sizeWord << " Stacktrace:";
        for (const std::uint32_t address : entry.trace) {
            if (address != 0) {
                text << hexDigits(address) << ' ';
            }
        }
        text << "\r\n";
    }
    return report;
}

void HeapProfiler::heapProfileAlloc(void* block) {
    Entry* const slot = mRunning ? find(nullptr) : nullptr;
    if (slot == nullptr) {
        return;
    }
    const os::Task& task = *os::currentTask();
    const std::string_view name = task.options.name;
    // The allocator keeps a block's size, with its flag bits, in the word before it.
    Entry entry{.block = block, .sizeWord = static_cast<std::uint32_t*>(block)[-1], .time = soc::globalTimerCount()};
    name.copy(entry.threadName.data(), entry.threadName.size() - 1);
    if (!mBlacklistedThreads.contains(name) && traceStack(task, entry)) {
        *slot = entry;
    }
}

void HeapProfiler::heapProfileFree(void* block) {
    if (Entry* const entry = find(block)) {
        *entry = {};
    }
}

HeapProfiler::Entry* HeapProfiler::find(const void* block) {
    const auto found =
        std::find_if(mLive.begin(), mLive.end(), [=](const Entry& entry) { return entry.block == block; });
    return found != mLive.end() ? &*found : nullptr;
}

// There are no frame pointers, so every word on the stack that points into the code is taken for a return address.
bool HeapProfiler::traceStack(const os::Task& task, Entry& entry) const {
    const bool isThread = task.options.extension != nullptr;
    const os::StackWord* const end = task.options.stack.data() + task.options.stack.size();
    std::size_t depth = 0;
    // The walk begins above the entry, which lies on the same stack and fills up with such words.
    for (auto* word = reinterpret_cast<const os::StackWord*>(&entry + 1); isThread && word < end; ++word) {
        if (!isCode(*word)) {
            continue;
        }
        if (anyHolds(mBlacklisted, *word)) {
            return false;
        }
        if (depth < entry.trace.size() && !anyHolds(mSkipped, *word)) {
            entry.trace[depth++] = *word;
        }
    }
    return true;
}

}  // namespace cal::kernel
