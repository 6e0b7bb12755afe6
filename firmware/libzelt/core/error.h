// The library's one exception type.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "libzelt/core/log.h"

namespace zelt {

class error : public std::exception {
public:
    /// The text is "file(line): message", at most 1023 characters.
    [[gnu::format(printf, 4, 5)]] error(const char* file, int line, const char* format, ...);
    [[gnu::format(printf, 5, 6)]] error(std::int32_t result, const char* file, int line, const char* format, ...);
    /// The text is the message alone, and `code` is 0.
    explicit error(std::string message);

    [[nodiscard]] const char* what() const noexcept override { return text.c_str(); }

    std::string text;
    std::int32_t code = -1;  ///< The TLS library's result where that failed.
};

/// Logs the message as a failure and throws it.
[[noreturn, gnu::format(printf, 3, 4)]] void raise(const char* file, int line, const char* format, ...);

}  // namespace zelt

#define ZELT_RAISE(...) ::zelt::raise(__FILE__, __LINE__, __VA_ARGS__)
