// A list of functions that any task on either core may add to without a lock, and that the fatal stop can walk at any
// moment. Entries are never unlinked: an inactive one is used again.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace cal::cpudriver {

template <typename Signature>
class HandlerList {
public:
    struct Entry {
        // The owner deregisters by storing false.
        std::atomic<bool> active{false};
        std::atomic<bool> claimed{false};
        std::function<Signature> function;
        Entry* next = nullptr;
    };

    constexpr HandlerList() = default;

    ~HandlerList() {
        for (Entry* entry = mNewest; entry != nullptr;) {
            delete std::exchange(entry, entry->next);
        }
    }

    Entry* insert(std::function<Signature> function) {
        for (Entry* entry = mNewest; entry != nullptr; entry = entry->next) {
            if (reuse(*entry, function)) {
                return entry;
            }
        }
        auto* entry = new Entry{{true}, {false}, std::move(function), mNewest};
        while (!mNewest.compare_exchange_weak(entry->next, entry)) {
        }
        return entry;
    }

    template <typename... Arguments>
    void runNewestFirst(Arguments&... arguments) const {
        for (const Entry* entry = mNewest; entry != nullptr; entry = entry->next) {
            run(*entry, arguments...);
        }
    }

    template <typename... Arguments>
    void runOldestFirst(Arguments&... arguments) const {
        runBackTo(mNewest.load(), arguments...);
    }

private:
    static bool reuse(Entry& entry, std::function<Signature>& function) {
        if (entry.claimed.exchange(true)) {
            return false;
        }
        const bool unused = !entry.active;
        if (unused) {
            entry.function = std::move(function);
            entry.active = true;
        }
        entry.claimed = false;
        return unused;
    }

    template <typename... Arguments>
    static void run(const Entry& entry, Arguments&... arguments) {
        if (entry.active) {
            entry.function(arguments...);
        }
    }

    template <typename... Arguments>
    static void runBackTo(const Entry* entry, Arguments&... arguments) {
        if (entry != nullptr) {
            runBackTo(entry->next, arguments...);
            run(*entry, arguments...);
        }
    }

    std::atomic<Entry*> mNewest{nullptr};
};

}  // namespace cal::cpudriver
