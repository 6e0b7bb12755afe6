// An ExitInfoPrinter that collects what an abort function prints.
#pragma once

#include <string>

#include "cal/cpudriver/exit_info_printer.h"

namespace test {

struct TextPrinter final : private cal::cpudriver::ExitInfoPrinter::IPutc {
    std::string text;
    cal::cpudriver::ExitInfoPrinter out{*this};

private:
    void putc(char character) override { text += character; }
};

}  // namespace test
