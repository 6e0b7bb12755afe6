#include "cal/kernel/port/arm/malloc_stat_cmd.h"

#include <malloc.h>

#include "board/memory_map.h"
#include "cal/kernel/port/arm/heap_profiler.h"
#include "cc/text.h"

namespace cal::kernel {
namespace {

constexpr std::uint32_t kDefaultMaximum = 200;
constexpr std::uint32_t kDefaultCount = 4;
constexpr const char* kNoProfiler = "Please create profiler first";
constexpr const char* kUnknownCommand = "profling heap: unknown command";

HeapProfiler* profiler = nullptr;

// 0 for a text that is no number.
std::uint32_t number(const std::string& text) {
    return cc::readUnsigned<std::uint32_t>(text).value_or(0);
}

template <typename Action>
std::string withProfiler(const char* reply, Action action) {
    if (profiler == nullptr) {
        return kNoProfiler;
    }
    action();
    return reply;
}

std::string heapStatistics() {
    const struct mallinfo heap = mallinfo();
    return cc::concat("Max heap size = ", _heap_end - &_heap_start[0],
                      "\n\rtotal space allocated from system = ", heap.arena,
                      "\n\rnumber of non-inuse chunks = ", heap.ordblks, "\n\rnumber of mmapped regions = ", heap.hblks,
                      "\n\rtotal space in mmapped regions = ", heap.hblkhd,
                      "\n\rtotal allocated space = ", heap.uordblks, "\n\rtotal non-inuse space = ", heap.fordblks,
                      "\n\rtop-most, releasable (via malloc_trim) space = ", heap.keepcost);
}

std::string run(const std::string& command) {
    if (command == "start" || command == "stop") {
        const bool start = command == "start";
        return withProfiler(start ? "Profiling started" : "Profiling stopped", [&] { profiler->setRunning(start); });
    }
    if (command == "snap") {
        return takeSnapshot();
    }
    if (command == "read") {
        const std::string snapshot = takeSnapshot();
        return profiler != nullptr ? getHeapAllocDetails(1, kDefaultCount) : snapshot;
    }
    if (command == "create") {
        return createHeapProfiler(kDefaultMaximum);
    }
    return command == "status" ? heapStatistics() : kUnknownCommand;
}

std::string run(const std::string& command, const std::string& argument) {
    if (command == "read") {
        return getHeapAllocDetails(number(argument), kDefaultCount);
    }
    return command == "create" ? createHeapProfiler(number(argument)) : kUnknownCommand;
}

std::string run(const std::string& command, const std::string& first, const std::string& second) {
    const HeapProfiler::Range range{number(first), number(second)};
    if (command == "read") {
        return getHeapAllocDetails(number(first), number(second));
    }
    if (command == "blacklist" && first == "thread") {
        return withProfiler("Black listed the thread", [&] { profiler->blacklistThread(second); });
    }
    if (command == "blacklist") {
        return withProfiler("address blacklisted", [&] { profiler->blacklist(range); });
    }
    if (command == "skip") {
        return withProfiler("address will be removed from stack trace", [&] { profiler->skip(range); });
    }
    return kUnknownCommand;
}

}  // namespace

std::string createHeapProfiler(std::uint32_t maximum) {
    if (profiler != nullptr) {
        return "Profiler already created";
    }
    profiler = new HeapProfiler(maximum);
    return "Profiler created";
}

std::string takeSnapshot() {
    if (profiler == nullptr) {
        return kNoProfiler;
    }
    const std::size_t size = profiler->takeSnapshot();
    return "Snap takensize:" + std::to_string(size);
}

std::string getHeapAllocDetails(std::uint32_t first, std::uint32_t count) {
    return profiler != nullptr ? profiler->describe(first, count) : "Profiler not created , create it first";
}

void MallocStatCmd::execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                            cc::shell::IShellMenu* /*menu*/) {
    switch (arguments.size()) {
        case 0: view.print("%s", shortDescription().c_str()); break;
        case 1: view.print("%s", run(arguments.at(0)).c_str()); break;
        case 2: view.print("%s", run(arguments.at(0), arguments.at(1)).c_str()); break;
        case 3: view.print("%s", run(arguments.at(0), arguments.at(1), arguments.at(2)).c_str()); break;
        default: break;
    }
}

void MallocStatCmd::argumentAssistance(const cc::shell::CommandArguments& /*arguments*/,
                                       std::vector<std::string>& words) {
    words.insert(words.end(), {"start", "stop", "read", "snap", "create", "status"});
}

std::string MallocStatCmd::shortDescription() const {
    return "Heap Profiling commands :\r\n"
           "use \"profiling heap status\" to get the status \r\n"
           "use \"profiling heap start\" to start the heap profiling \r\n"
           "use \"profiling heap stop \" to stop the heap profiling \r\n"
           "use \"profiling heap read 1 10\" to read the profiled heap allocation details from index 1 to index 10 \r\n"
           "use \"profiling heap snap \" to take a snapshot of the profiled data \r\n"
           "use \"profiling heap create 200 \" to create a profiler with maximum size of 200 elements"
           "use \"profiling heap blacklist address size \" to black list the fuction address"
           "use \"profiling heap blacklist thread name \" to black list the thread"
           "use \"profiling skip address size \" to add the function address to skip list";
}

}  // namespace cal::kernel
