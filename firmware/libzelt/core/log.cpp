#include "libzelt/core/log.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "libzelt/core/debug.h"
#include "libzelt/core/text.h"

zelt_log_callback_t zelt_log_callback = nullptr;
std::shared_ptr<void> zelt_log_context;
std::int32_t zelt_log_threshold = zelt::log_progress;

namespace zelt {
namespace {

constexpr std::size_t line_capacity = 1024;

std::uint8_t effective_level(std::uint8_t level) {
    return debug("debug") ? log_notice : level;
}

}  // namespace

bool log_enabled(std::uint8_t level) {
    return zelt_log_callback != nullptr && effective_level(level) <= zelt_log_threshold;
}

std::string located_text(const char* file, int line, const char* format, std::va_list arguments) {
    std::array<char, line_capacity> text{};
    std::snprintf(text.data(), text.size(), "%s(%d): ", base_name(file).data(), line);
    const std::size_t used = std::strlen(text.data());
    std::vsnprintf(text.data() + used, text.size() - used, format, arguments);
    return text.data();
}

}  // namespace zelt

void zelt_log_message(std::uint8_t level, const char* file, int line, const char* format, ...) {
    if (!zelt::log_enabled(level)) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = zelt::located_text(file, line, format, arguments);
    va_end(arguments);
    zelt_log_callback(zelt_log_context, zelt::effective_level(level), text.c_str());
}
