#include "libzelt/core/error.h"

#include <cstdarg>
#include <utility>

#include "libzelt/core/text.h"

namespace zelt {

error::error(const char* file, int line, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    text = located_text(file, line, format, arguments);
    va_end(arguments);
}

error::error(std::int32_t result, const char* file, int line, const char* format, ...) : code(result) {
    std::va_list arguments;
    va_start(arguments, format);
    text = located_text(file, line, format, arguments);
    va_end(arguments);
}

error::error(std::string message) : text(std::move(message)), code(0) {}

void raise(const char* file, int line, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string message = cc::vformat(format, arguments);
    va_end(arguments);
    zelt_log_message(log_failure, file, line, "%s", message.c_str());
    throw error(file, line, "%s", message.c_str());
}

}  // namespace zelt
