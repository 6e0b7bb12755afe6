// Cases whose expected values come from Python (generate.py), for the native tests and those on the board alike.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace reference {

// Plain data, since thousands of string_view constructors would take the compiler long to evaluate.
struct Literal {
    const char* data;
    std::size_t size;

    std::string str() const { return {data, size}; }
};

struct ConversionCase {
    unsigned from;
    Literal source;
    unsigned to;
    Literal expected;
    unsigned result;
};

struct JsonCase {
    Literal text;
    Literal expected;
};

extern const std::span<const ConversionCase> kConversionCases;
extern const std::span<const JsonCase> kJsonCases;

// Each runs all of its cases, and returns a line for each that went wrong.
std::string conversionMismatches();
std::string jsonMismatches();

}  // namespace reference
