#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdarg>

#include "board/console.h"

namespace {

struct Layout {
    bool leftJustified = false;
    char padding = ' ';
    std::size_t width = 0;
    std::size_t precision = std::string_view::npos;
};

std::size_t readNumber(const char*& format) {
    std::size_t number = 0;
    for (; *format >= '0' && *format <= '9'; ++format) {
        number = 10 * number + (*format - '0');
    }
    return number;
}

// Leaves `format` at the conversion letter.
Layout readLayout(const char*& format) {
    Layout layout;
    for (;;) {
        if (*format == '-') {
            layout.leftJustified = true;
            ++format;
        } else if (*format == '.') {
            layout.precision = readNumber(++format);
        } else if (*format >= '0' && *format <= '9') {
            layout.padding = *format == '0' ? '0' : ' ';
            layout.width = readNumber(format);
        } else if (*format == 'l' || *format == 'L') {
            ++format;
        } else {
            return layout;
        }
    }
}

void writePadded(std::string_view text, const Layout& layout) {
    if (layout.leftJustified) {
        consoleWriteString(text);
    }
    for (std::size_t length = text.size(); length < layout.width; ++length) {
        consoleWriteChar(layout.padding);
    }
    if (!layout.leftJustified) {
        consoleWriteString(text);
    }
}

template <typename Number>
void writeNumber(Number number, int base, const Layout& layout) {
    std::array<char, 12> digits{};
    char* end = std::to_chars(digits.begin(), digits.end(), number, base).ptr;
    std::transform(digits.begin(), end, digits.begin(), [](char digit) { return std::toupper(digit); });
    writePadded({digits.begin(), end}, layout);
}

}  // namespace

void consolePrintf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    for (; *format != '\0'; ++format) {
        if (*format != '%') {
            consoleWriteChar(*format);
            continue;
        }
        const Layout layout = readLayout(++format);
        switch (std::tolower(*format)) {
            case 'c': consoleWriteChar(static_cast<char>(va_arg(arguments, int))); break;
            case 'd': writeNumber(va_arg(arguments, int), 10, layout); break;
            case 'x': writeNumber(va_arg(arguments, unsigned), 16, layout); break;
            case 's':
                writePadded(std::string_view(va_arg(arguments, const char*)).substr(0, layout.precision), layout);
                break;
            case '%': consoleWriteChar('%'); break;
            case '\0': --format; break;
            default: break;
        }
    }
    va_end(arguments);
}
