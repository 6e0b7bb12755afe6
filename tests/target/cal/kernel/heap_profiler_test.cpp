#include <malloc.h>

#include "board/memory_map.h"
#include "cal/kernel/port/arm/heap_profiler.h"
#include "cal/kernel/shell_commands.h"
#include "soc/register.h"
#include "tests/support/shell.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

using cal::kernel::HeapProfiler;

void* volatile lastBlock = nullptr;
std::uint32_t lastCaller = 0;

[[gnu::noipa]] void allocateHere() {
    lastCaller = soc::busAddress(__builtin_return_address(0));
    lastBlock = malloc(100);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string hex(std::uint32_t value) {
    return cc::format("%lx", value);
}

// The report on one allocation by a thread of that name.
std::string profileThread(HeapProfiler& profiler, const char* name) {
    test::Thread(
        [&] {
            profiler.setRunning(true);
            allocateHere();
            profiler.setRunning(false);
        },
        5, name)
        .join();
    profiler.takeSnapshot();
    free(lastBlock);
    return profiler.describe(0, 10);
}

}  // namespace

TARGET_TEST(FollowsEveryKindOfAllocationOnceWhileThereIsRoom) {
    HeapProfiler profiler(2);
    profiler.setRunning(true);
    void* volatile first = memalign(256, 10);
    void* volatile second = calloc(1, 10);
    void* volatile third = malloc(10);
    CHECK_EQ(profiler.takeSnapshot(), 2U);
    free(first);
    first = malloc(20);
    second = realloc(second, 50000);
    profiler.setRunning(false);
    free(third);

    CHECK_EQ(profiler.takeSnapshot(), 2U);
    CHECK(has(profiler.describe(0, 1), "address:" + hex(soc::busAddress(first)) + " allocated:1 Name:Main Ta Age:"));
    CHECK(has(profiler.describe(1, 0xFFFFFFFF), " size:50009 Stacktrace:\r\n"));
    free(first);
    free(second);
    CHECK_EQ(profiler.takeSnapshot(), 0U);
}

TARGET_TEST(TracesThreadsAndHonoursItsLists) {
    HeapProfiler profiler(10);
    const std::string traced = profileThread(profiler, "worker");
    CHECK(has(traced, "Name:worker") && has(traced, hex(lastCaller)));

    profiler.blacklistThread("other");
    CHECK(!has(profileThread(profiler, "other"), "address:"));
    profiler.skip({lastCaller, 0});
    const std::string skipped = profileThread(profiler, "worker");
    CHECK(has(skipped, "address:") && !has(skipped, hex(lastCaller)));
    profiler.blacklist({lastCaller - 4, 4});
    CHECK(!has(profileThread(profiler, "worker"), "address:"));
}

TARGET_TEST(TheShellDrivesTheProfilerAndShowsTheMemoryMap) {
    test::Shell shell;
    const auto commands = cal::kernel::registerShellCommands(*shellRegistry);
    const auto heap = [&](std::vector<std::string> words) { return shell.run("profiling heap", std::move(words)); };
    CHECK_EQ(heap({"start"}), "Please create profiler first");
    CHECK_EQ(heap({"create", "100"}), "Profiler created");
    CHECK_EQ(heap({"start"}), "Profiling started");
    const std::vector<std::string> blocks(50, std::string(100, 'x'));
    CHECK(has(heap({"snap"}), "size:5"));
    const std::size_t length = heap({"read", "0", "50"}).size();
    CHECK(length > 1019 && length < 1200);
    CHECK_EQ(heap({"begin"}), "profling heap: unknown command");
    const std::string heapSize = std::to_string(_heap_end - _heap_start);
    CHECK(has(heap({"status"}), "Max heap size = " + heapSize + "\n\r"));

    CHECK(has(shell.run("profiling mem", {}), "\n\rHeap size                          = " + heapSize + "\n\r"));
    CHECK(shell.run("profiling mem", {"verbose"}).starts_with("__ps7_ddr_base_addr = 0x3d00000\n\r"));
}

// Uses the profiler that the test above created, which is never destroyed, so the lists filled here stay filled.
TARGET_TEST(TheShellPassesEverySubCommandOn) {
    test::Shell shell;
    const auto commands = cal::kernel::registerShellCommands(*shellRegistry);
    const auto heap = [&](std::vector<std::string> words) { return shell.run("profiling heap", std::move(words)); };
    static_cast<void>(heap({"create"}));

    const struct {
        std::string command;
        std::vector<std::string> words;
        std::string reply;
    } replies[] = {
        {"profiling heap", {"create"}, "Profiler already created"},
        {"profiling heap", {"create", "7"}, "Profiler already created"},
        {"profiling heap", {"stop"}, "Profiling stopped"},
        {"profiling heap", {"blacklist", "thread"}, "profling heap: unknown command"},
        {"profiling heap", {"read", "0", "4", "more"}, ""},
        {"profiling mem", {"verbos"}, "profling mem: unknown command"},
        {"profiling mem", {"verbose", "0"}, "profling mem: unknown command"},
        {"sfr", {"read"}, "Command group \"sfr\" disabled, no Special Function Registers are available."},
    };
    for (const auto& [command, words, reply] : replies) {
        CHECK_EQ(shell.run(command, words), reply);
    }
    const std::string usage = heap({});
    CHECK(usage.starts_with("Heap Profiling commands :\r\n") &&
          usage.ends_with("to add the function address to skip list"));

    // The report's line on the block that a thread of that name allocates; empty when it is not recorded.
    const auto profiled = [&](const char* name) {
        CHECK_EQ(heap({"start"}), "Profiling started");
        test::Thread(allocateHere, 5, name).join();
        CHECK_EQ(heap({"stop"}), "Profiling stopped");
        const std::string snap = heap({"snap"});
        CHECK(snap.starts_with("Snap takensize:"));
        const std::uint32_t size = std::stoul(snap.substr(snap.find(':') + 1));
        std::string all;
        for (std::uint32_t first = 0; first < size; first += 4) {
            all += heap({"read", std::to_string(first), "4"});
        }
        const std::size_t start = all.find("address:" + hex(soc::busAddress(lastBlock)) + " ");
        free(lastBlock);
        return start == std::string::npos ? std::string() : all.substr(start, all.find("\r\n", start) - start);
    };
    const std::string traced = profiled("worker");
    CHECK(has(traced, " Name:worker ") && has(traced, hex(lastCaller) + " "));

    CHECK_EQ(heap({"blacklist", "thread", "shunned"}), "Black listed the thread");
    CHECK(profiled("shunned").empty());
    CHECK(!profiled("worker").empty());

    CHECK_EQ(heap({"skip", std::to_string(lastCaller), "0"}), "address will be removed from stack trace");
    const std::string skipped = profiled("worker");
    CHECK(!skipped.empty() && !has(skipped, hex(lastCaller) + " "));

    CHECK_EQ(heap({"blacklist", std::to_string(lastCaller - 4), "4"}), "address blacklisted");
    CHECK(profiled("worker").empty());
}
