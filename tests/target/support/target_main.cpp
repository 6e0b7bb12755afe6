#include <malloc.h>

#include <atomic>
#include <cstdio>

#include "cal/cpudriver/exit_handler.h"
#include "tests/target/support/target_test.h"
#include "tovra/log.h"
#include "tovra/startup.h"

namespace test {
namespace {

constexpr unsigned kMaxPrintedFailures = 50;

Case* firstCase = nullptr;
Case** lastLink = &firstCase;
std::atomic<unsigned> failures{0};

void run(const Case& testCase) {
    std::printf("test %s\n", testCase.name);
    try {
        testCase.body();
    } catch (const std::exception& exception) {
        check(false, testCase.name, 0, exception.what());
    }
}

}  // namespace

Case::Case(const char* caseName, void (*caseBody)()) : name(caseName), body(caseBody) {
    *std::exchange(lastLink, &next) = this;
}

bool check(bool passed, const char* file, int line, const char* what) {
    if (!passed && ++failures <= kMaxPrintedFailures) {
        std::printf("FAILED %s:%d: %s\n", file, line, what);
    }
    return passed;
}

std::size_t heapInUse() {
    return mallinfo().uordblks;
}

}  // namespace test

void startup() {
    // The oldest handler's functions run last, so a test's own dumps are printed first.
    cal::cpudriver::ExitHandlerRegistered exitHandler;
    exitHandler.registerAbortFunction([](auto& out) { out.print("target tests: aborted").newLine(); });
    CHECK_EQ(mutexCreate(&print_mtx, "print_mtx"), OsResult::Ok);
    CHECK(test::firstCase != nullptr);

    for (const test::Case* testCase = test::firstCase; testCase != nullptr; testCase = testCase->next) {
        test::run(*testCase);
    }
    std::printf("target tests: %s\n", test::failures == 0 ? "all passed" : "some failed");
    threadSleep(kWaitForever);
}
