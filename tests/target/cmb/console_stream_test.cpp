// The syslog's console stream, fed as the syslog feeds it, beside tasks that print through the C library, all at once
// on a console that takes 86.8 us for each character. The pytest file checks that every line arrives whole and in
// order, and ends CR LF: the stream's and writer 1's lines end CR LF as they are written, writer 2's in LF alone.
#include <cstdio>
#include <list>
#include <string>

#include "cmb/streams/std_out_stream.h"
#include "tests/support/mim_node.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

constexpr int kLines = 8;
constexpr std::size_t kLineLength = 150;

// "WHO line L: " and then letters that run on from where the writer and L start them, so that a character lost or
// moved shows.
std::string lineOf(int writer, const std::string& who, int line) {
    std::string text = who + " line " + std::to_string(line) + ": ";
    for (int i = 0; text.size() < kLineLength; ++i) {
        text += static_cast<char>('a' + (writer * 7 + line * 3 + i) % 26);
    }
    return text;
}

void printLines(int writer) {
    for (int line = 0; line < kLines; ++line) {
        const std::string text = lineOf(writer, "printf " + std::to_string(writer), line);
        std::printf(writer == 1 ? "%s\r\n" : "%s\n", text.c_str());
    }
}

}  // namespace

TARGET_TEST(TheConsoleStreamAndPrintfWritersEachSendWholeLines) {
    test::MimNode node;
    cmb::streams::StdOutStream stream(node.mim(), node.logger(), "SyslogService", cmb::streams::standardOutput());
    cmb::ByteRing bytes = cmb::makeByteRing(kLines * (kLineLength + 2));
    for (int line = 0; line < kLines; ++line) {
        const std::string text = lineOf(0, "stream", line) + "\r\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    {
        std::list<test::Thread> writers;
        for (const int writer : {1, 2}) {
            writers.emplace_back(
                [writer] {
                    threadSleep(1);
                    printLines(writer);
                },
                2 * writer + 2, "writer");
        }
        while (!bytes.empty()) {
            if (stream.writeAvail()) {
                stream.write(bytes);
            }
            threadSleep(1);
        }
    }
    while (!stream.writeAvail()) {
        threadSleep(1);
    }
}
