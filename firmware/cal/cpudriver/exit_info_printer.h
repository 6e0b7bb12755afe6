// The printer that abort functions describe their state with. It neither allocates nor locks.
#pragma once

#include <cstdint>

namespace cal::cpudriver {

class ExitInfoPrinter {
public:
    class IPutc {
    public:
        virtual void putc(char character) = 0;

    protected:
        ~IPutc() = default;
    };

    explicit ExitInfoPrinter(IPutc& output) : mOutput(&output) {}

    // At most 500 characters, as the text may lie in damaged memory; "NULLPTR" for null.
    ExitInfoPrinter& print(const char* text);
    ExitInfoPrinter& print(std::int64_t number);
    // Any base other than 10 means 16.
    ExitInfoPrinter& printNumber(std::uint64_t number, unsigned base);
    ExitInfoPrinter& newLine();
    ExitInfoPrinter& tab();

private:
    IPutc* mOutput;
};

}  // namespace cal::cpudriver
