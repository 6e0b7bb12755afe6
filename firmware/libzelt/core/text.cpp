#include "libzelt/core/text.h"

#include <algorithm>
#include <cstdarg>

#include "libzelt/core/log.h"

namespace zelt {
namespace {

constexpr std::size_t dump_width = 16;

void append_dump_line(std::string& text, std::size_t offset, byte_view line) {
    const std::size_t missing = dump_width - line.size();
    iprintf(text, "%08x: ", static_cast<unsigned>(offset));
    for (const std::uint8_t byte : line) {
        iprintf(text, "%02x ", byte);
    }
    text.append(3 * missing + 1, ' ');
    for (const std::uint8_t byte : line) {
        text += byte >= ' ' && byte <= '~' ? static_cast<char>(byte) : '.';
    }
    text.append(missing, ' ');
    text += '\n';
}

}  // namespace

std::string fmt(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = cc::vformat(format, arguments);
    va_end(arguments);
    return text;
}

void iprintf(std::string& text, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    text += cc::vformat(format, arguments);
    va_end(arguments);
}

std::string hexd(byte_view data) {
    std::string text;
    for (std::size_t offset = 0; offset < data.size(); offset += dump_width) {
        append_dump_line(text, offset, data.subspan(offset, std::min(dump_width, data.size() - offset)));
    }
    return text;
}

void hexdump(byte_view data) {
    ZELT_DETAIL("%s", hexd(data).c_str());
}

std::string_view base_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view without_suffix(std::string_view text, std::string_view suffix) {
    return ends_with(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    constexpr std::size_t none = std::string_view::npos;
    std::size_t in_pattern = 0;
    std::size_t in_text = 0;
    // Only the latest '*' is ever widened: whatever an earlier one could still swallow, this one can too.
    std::size_t behind_star = none;
    std::size_t star_end = 0;
    while (in_text < text.size()) {
        const bool pattern_left = in_pattern < pattern.size();
        if (pattern_left && pattern[in_pattern] == '*') {
            behind_star = ++in_pattern;
            star_end = in_text;
        } else if (pattern_left && (pattern[in_pattern] == '?' || pattern[in_pattern] == text[in_text])) {
            ++in_pattern;
            ++in_text;
        } else if (behind_star != none) {
            in_pattern = behind_star;
            in_text = ++star_end;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of('*', in_pattern) == none;
}

std::string to_uppercase(std::string_view text) {
    std::string upper(text);
    for (char& character : upper) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace zelt
