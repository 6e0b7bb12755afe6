// The library's log: one replaceable sink and a threshold.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

using zelt_log_callback_t = void (*)(std::shared_ptr<void> context, std::uint8_t level, const char* line);

// Set by the application while the library is idle. The callback runs on whichever task logs.
extern zelt_log_callback_t zelt_log_callback;  ///< Null drops every message.
extern std::shared_ptr<void> zelt_log_context;
extern std::int32_t zelt_log_threshold;  ///< A message passes when its level is at most this.

[[gnu::format(printf, 4, 5)]] void zelt_log_message(std::uint8_t level, const char* file, int line, const char* format,
                                                    ...);

namespace zelt {

inline constexpr std::uint8_t log_failure = 0;
inline constexpr std::uint8_t log_notice = 1;
inline constexpr std::uint8_t log_progress = 2;
inline constexpr std::uint8_t log_detail = 3;

/// Whether a message of this level would reach the sink. The switch file "debug" lets all of them through.
[[nodiscard]] bool log_enabled(std::uint8_t level);

/// "file(line): message", with the file's directories left out, cut to 1023 characters.
[[gnu::format(printf, 3, 0)]] std::string located_text(const char* file, int line, const char* format,
                                                       std::va_list arguments);

}  // namespace zelt

// The arguments, often names and hashes that take work to form, are evaluated only when the line passes.
#define ZELT_LOG(level, ...) \
    (::zelt::log_enabled(level) ? ::zelt_log_message(level, __FILE__, __LINE__, __VA_ARGS__) : void())
#define ZELT_NOTICE(...) ZELT_LOG(::zelt::log_notice, __VA_ARGS__)
#define ZELT_PROGRESS(...) ZELT_LOG(::zelt::log_progress, __VA_ARGS__)
#define ZELT_DETAIL(...) ZELT_LOG(::zelt::log_detail, __VA_ARGS__)
