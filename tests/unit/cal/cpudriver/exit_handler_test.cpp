#include "cal/cpudriver/exit_handler.h"

#include <gtest/gtest.h>

#include "tests/support/text_printer.h"

namespace {

using cal::cpudriver::ExitHandler;
using cal::cpudriver::ExitHandlerRegistered;

ExitHandler::HandlerEntry* printOnAbort(ExitHandler& handler, const char* text) {
    return handler.registerAbortFunction([text](auto& out) { out.print(text); });
}

TEST(ExitHandler, RunsTheNewestHandlerFirstAndEachOnesFunctionsOldestFirst) {
    ExitHandlerRegistered older;
    ExitHandlerRegistered newer;
    printOnAbort(*std::make_unique<ExitHandlerRegistered>(), "destroyed");
    auto* withdrawn = printOnAbort(older, "withdrawn");
    printOnAbort(older, "c");
    printOnAbort(newer, "a");
    withdrawn->active = false;
    EXPECT_EQ(printOnAbort(older, "b"), withdrawn);

    test::TextPrinter printer;
    cal::cpudriver::runAbortHooks(printer.out);
    EXPECT_EQ(printer.text, "abc");
}

TEST(ExitInfoPrinter, PrintsTheExtremes) {
    test::TextPrinter printer;
    printer.out.print(INT64_MIN).tab().print(-5).tab().printNumber(UINT64_MAX, 10).tab().printNumber(0xABC, 7).tab();
    printer.out.printNumber(0, 16)
        .print(static_cast<const char*>(nullptr))
        .newLine()
        .print(std::string(600, 'x').c_str());
    EXPECT_EQ(printer.text,
              "-9223372036854775808\t-5\t18446744073709551615\tABC\t0NULLPTR\r\n" + std::string(500, 'x'));
}

}  // namespace
