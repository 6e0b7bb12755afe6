#include <algorithm>

#include "kernel/own_tasks.h"
#include "soc/global_timer.h"

namespace os {
namespace {

constexpr Ticks kSamplePeriod = 1000;
constexpr std::uint64_t kFullUsage = 10'000;

void sample(TaskStatistics& statistics, std::uint64_t elapsedCycles) {
    const std::uint64_t cycles = statistics.cyclesTotal - statistics.cyclesTotalAtSample;
    statistics.cyclesTotalAtSample = statistics.cyclesTotal;
    statistics.usage = static_cast<std::uint32_t>(std::min(kFullUsage, cycles * kFullUsage / elapsedCycles));
    statistics.maxUsage = std::max(statistics.maxUsage, statistics.usage);
}

}  // namespace

void runStatisticsTask(void* /*unused*/) {
    std::uint64_t lastSample = 0;
    for (;;) {
        delay(kSamplePeriod);
        const SchedulerLock locked;
        const std::uint64_t now = soc::globalTimerCount();
        for (Task& task : allTasks()) {
            sample(task.statistics, now - lastSample);
        }
        lastSample = now;
    }
}

}  // namespace os
