#include <sstream>

#include "cmb/syslog/micro_syslog_service.h"
#include "tests/support/console_text.h"
#include "tests/support/mim_node.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb {
namespace {

using test::settle;
using testing::MatchesRegex;

// Takes everything while it is open, and nothing otherwise.
struct Valve final : streams::IOutAsyncByteStream {
    explicit Valve(mim::IMim& mim) : writable(mim, "valve") {}

    void write(ByteRing& buffer) override {
        if (open) {
            text.append(buffer.begin(), buffer.end());
            buffer.clear();
            writable.ready();
        }
    }

    async::INotifier& writeNotifier() override { return writable; }
    [[nodiscard]] bool readAvail() const override { return false; }
    [[nodiscard]] bool writeAvail() const override { return open; }
    [[nodiscard]] bool exceptAvail() const override { return false; }
    void setstate(std::ios_base::iostate /*state*/) override {}
    void clear(std::ios_base::iostate /*state*/) override {}
    [[nodiscard]] std::ios_base::iostate rdstate() const override { return {}; }

    async::PolledMimNotifier writable;
    bool open = false;
    std::string text;
};

// Of each line what follows the logger's name; a line without one as it is.
std::vector<std::string> textsOf(const std::string& output) {
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('\r'));
        const std::size_t name = line.find("mim: ");
        texts.push_back(name == std::string::npos ? line : line.substr(name + 5));
    }
    return texts;
}

class Syslog : public testing::Test {
protected:
    void logNumbers(int first, int last) {
        for (int i = first; i <= last; ++i) {
            node.logger()->makeLine4() << i;
            if (i % 100 == 0 || i == last) {
                settle();
            }
        }
    }

    static void appendNumbers(std::vector<std::string>& texts, int first, int last) {
        for (int i = first; i <= last; ++i) {
            texts.push_back(std::to_string(i));
        }
    }

    SyslogBuffer makeBuffer() {
        return {"buffer", 500, node.log().syslog().getReader(), node.mim(), node.exitHandler()};
    }

    test::MimNode node;
};

TEST_F(Syslog, BringsEarlierAndLaterLinesToTheConsoleEvenPastAFullQueue) {
    test::ConsoleText console;
    node.logger()->makeLine4() << "before the start " << std::string(100, 'x');
    MicroSyslogService service("SyslogService", node.mim(), node.log().syslog(), node.exitHandler(), console);
    service.start();
    settle();
    node.onReactor([&] {
        const auto ballast = node.mim().allocChannel("ballast");
        EXPECT_THROW(
            while (true) { node.mim().ship(ballast); }, std::runtime_error);
    });
    settle();
    EXPECT_THAT(console.text,
                MatchesRegex("\\[[0-9]+\\] \\[4\\] mim: before the start x{100}\r\n"
                             "\\[[0-9]+\\] \\[5\\] mim: Mim msgQ full. Ship on ch0x[0-9a-f]+ failed\r\n"));
}

TEST_F(Syslog, ASlowStreamLosesTheOldestLinesAndThenGetsAllTheRest) {
    Valve valve(node.mim());
    SyslogBuffer buffer = makeBuffer();
    const SyslogStreamer streamer(valve, buffer);
    buffer.start();
    logNumbers(1, 600);

    valve.open = true;
    valve.writable.ready();
    settle();
    std::vector<std::string> expected{"1", ""};
    appendNumbers(expected, 102, 600);
    EXPECT_EQ(textsOf(valve.text), expected);
}

TEST_F(Syslog, TheDumpHasTheWaitingLinesFirst) {
    struct Capture final : cal::cpudriver::ExitInfoPrinter::IPutc {
        void putc(char character) override { text += character; }
        std::string text;
    } capture;
    SyslogBuffer buffer = makeBuffer();
    buffer.start();
    logNumbers(1, 600);
    node.mim().stop();
    logNumbers(601, 750);

    cal::cpudriver::ExitInfoPrinter printer(capture);
    buffer.onAbort(printer);
    std::vector<std::string> expected{"** Syslog:"};
    appendNumbers(expected, 601, 750);
    appendNumbers(expected, 102, 600);
    expected.emplace_back("** Syslog dump end");
    EXPECT_EQ(textsOf(capture.text), expected);
}

TEST_F(Syslog, TheConsoleStreamTakesOneChunkAtATimeAndRetriesAFailingOutput) {
    test::ConsoleText console;
    streams::StdOutStream stream(node.mim(), node.logger(), "console", console);
    stream.setstate(std::ios_base::badbit);
    ByteRing bytes = makeByteRing(100);
    bytes.insert(bytes.end(), 100, 'x');

    stream.write(bytes);
    threadSleep(90);
    stream.write(bytes);
    EXPECT_EQ(bytes.size(), 36U);
    threadSleep(20);
    stream.write(bytes);
    settle();
    EXPECT_EQ(console.text, std::string(100, 'x'));
}

}  // namespace
}  // namespace cmb
