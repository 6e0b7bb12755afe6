// Where the temporal scheduler records its timing. The caller sizes the rings and chooses what the clocks count.
#pragma once

#include <cstdint>
#include <vector>

namespace cmb::temporal {

template <typename Entry>
struct TimingRecord {
    // An empty ring records nothing.
    void write(const Entry& entry) {
        if (ring.empty()) {
            return;
        }
        ring[next] = entry;
        if (++next == ring.size()) {
            next = 0;
            full = true;
        }
    }

    std::uint32_t (*now)() = [] { return std::uint32_t{0}; };
    std::vector<Entry> ring{};
    std::uint32_t next = 0;
    bool full = false;
};

struct TemporalProfilingLog {
    struct Tick {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };

    struct GroupRun {
        std::uint32_t time = 0;  // between the primary and the secondary components
        std::uint32_t groupIndex = 0;
    };

    struct QueueRecords {
        TimingRecord<std::uint32_t> components;  // the time before and the time after each one
        TimingRecord<GroupRun> groups;
    };

    TimingRecord<Tick> ticks;
    // In the order of the queues' ids. The queues beyond its end are not timed.
    std::vector<QueueRecords> queues;
};

}  // namespace cmb::temporal
