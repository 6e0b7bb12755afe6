// Execution schedules: which components run in which queue, and in what order.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// Order is a required field of its own, so the place of an entry in its vector need not be the
// order in which components run. Sort by Order where the sequence matters.
struct ComponentEntry : Schema<ComponentEntry> {
    long long ComponentId = 0;
    long long Order = 0;
    std::vector<long long> Groups;

    static constexpr Row kRows[] = {
        required<&ComponentEntry::ComponentId>("ComponentId"),
        required<&ComponentEntry::Order>("Order"),
        optional<&ComponentEntry::Groups>("Groups"),
    };
};

// Only the key is required, so a queue may have no entries and a Period of 0. Code that divides by
// Period has to allow for that.
struct Queue : Schema<Queue> {
    long long Id = 0;
    long long Period = 0;
    long long Priority = 0;
    std::vector<ComponentEntry> ComponentEntries;
    std::string Name;

    static constexpr Row kRows[] = {
        requiredKey<&Queue::Id>("Id"),          optional<&Queue::Period>("Period"),
        optional<&Queue::Priority>("Priority"), optional<&Queue::ComponentEntries>("ComponentEntries"),
        optional<&Queue::Name>("Name"),
    };
};

// Holds its queues by value, and they hold their component entries in turn, while the components
// themselves are named by id. Copying a schedule copies that tree but no component.
struct Schedule : Schema<Schedule> {
    long long Id = 0;
    std::string Type;
    long long PriorityHint = 0;
    long long CpuCore = 0;
    std::vector<Queue> Queues;
    std::string Name;

    static constexpr Row kRows[] = {
        requiredKey<&Schedule::Id>("Id"),
        required<&Schedule::Type>("Type"),
        optional<&Schedule::PriorityHint>("PriorityHint"),
        optional<&Schedule::CpuCore>("CpuCore"),
        optional<&Schedule::Queues>("Queues"),
        optional<&Schedule::Name>("Name"),
    };
};

}  // namespace dataModel::v1
