// Writers of the console, on a line that takes 86.8 us for each character. Lines longer than the transmit FIFO make
// every writer sleep until the FIFO has drained; the pytest file checks that each line arrives whole and in order.
// Writers 1 and 3 go through the C library, whose lines end in LF alone.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <string>

#include "board/console.h"
#include "soc/global_timer.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLines = 6;
constexpr std::size_t kLineLength = 150;
constexpr auto kCharacterTime = std::chrono::nanoseconds(86'800);
constexpr std::size_t kFifoSize = 64;
constexpr auto kIdleSlice = 100us;

// "writer W line L: " and then letters that run on from where W and L start them, so that a character lost or moved
// shows.
std::string lineOf(int writer, int line) {
    std::string text = "writer " + std::to_string(writer) + " line " + std::to_string(line) + ": ";
    for (int i = 0; text.size() < kLineLength; ++i) {
        text += static_cast<char>('a' + (writer * 7 + line * 3 + i) % 26);
    }
    return text + "\r\n";
}

void writeLines(int writer) {
    for (int line = 0; line < kLines; ++line) {
        std::string text = lineOf(writer, line);
        if (writer % 2 == 0) {
            consoleWriteString(text);
        } else {
            text.erase(text.size() - 2);
            std::printf("%s\n", text.c_str());
        }
    }
}

}  // namespace

TARGET_TEST(WritersSleepWhileTheFifoDrainsAndEveryLineArrivesWhole) {
    std::atomic<bool> writing{true};
    std::atomic<unsigned> idleSlices{0};
    // It runs only while every writer sleeps.
    test::Thread idler(
        [&] {
            while (writing) {
                soc::busyWait(kIdleSlice);
                ++idleSlices;
            }
        },
        11, "idler");

    const auto start = soc::uptime();
    {
        // Main Task is writer 0; the others take the lock from it, and from each other, at their first line.
        std::list<test::Thread> writers;
        for (const unsigned priority : {2U, 4U, 6U}) {
            writers.emplace_back(
                [priority] {
                    threadSleep(1);
                    writeLines(static_cast<int>(priority) / 2);
                },
                priority, "writer");
        }
        writeLines(0);
    }
    const auto elapsed = soc::uptime() - start;
    writing = false;
    idler.join();

    const std::size_t characters = 4 * kLines * kLineLength;
    const auto idle = idleSlices.load() * kIdleSlice;
    std::printf("console: %u characters in %lld us, idle for %lld us\n", static_cast<unsigned>(characters),
                static_cast<long long>(elapsed.count()), static_cast<long long>(idle.count()));
    // The line paced them, and the writers left the core to others while it did.
    CHECK(elapsed >= (characters - kFifoSize) * kCharacterTime);
    CHECK(idle >= elapsed / 2);
}
