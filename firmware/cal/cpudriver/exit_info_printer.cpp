/*
 * Turns text and numbers into single characters for mOutput, using only a small array on the
 * stack.
 */
#include "cal/cpudriver/exit_info_printer.h"

#include <array>
#include <cctype>
#include <charconv>

namespace cal::cpudriver {
namespace {

constexpr std::size_t kMaxTextLength = 500;
// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr std::size_t kMaxDigits = 20;

}  // namespace

ExitInfoPrinter& ExitInfoPrinter::print(const char* text) {
    text = text != nullptr ? text : "NULLPTR";
    // The limit is tested first, so text[500] is never read.
    for (std::size_t i = 0; i < kMaxTextLength && text[i] != '\0'; ++i) {
        mOutput->putc(text[i]);
    }
    return *this;
}

ExitInfoPrinter& ExitInfoPrinter::print(std::int64_t number) {
    const auto bits = static_cast<std::uint64_t>(number);
    // Negating as unsigned also works for the smallest number, whose magnitude 2^63 does not fit
    // std::int64_t; -5 becomes "-" and 5.
    return number < 0 ? print("-").printNumber(0 - bits, 10) : printNumber(bits, 10);
}

ExitInfoPrinter& ExitInfoPrinter::printNumber(std::uint64_t number, unsigned base) {
    std::array<char, kMaxDigits> digits{};
    const char* end = std::to_chars(digits.begin(), digits.end(), number, base == 10 ? 10 : 16).ptr;
    for (const char* digit = digits.begin(); digit != end; ++digit) {
        mOutput->putc(static_cast<char>(std::toupper(*digit)));
    }
    return *this;
}

ExitInfoPrinter& ExitInfoPrinter::newLine() {
    return print("\r\n");
}

ExitInfoPrinter& ExitInfoPrinter::tab() {
    return print("\t");
}

}  // namespace cal::cpudriver
