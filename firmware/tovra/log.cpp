#include "tovra/log.h"

#include <cxxabi.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

MutexHandle print_mtx = nullptr;

namespace {

constexpr const char* kPrefix = "TOVRA - ";
constexpr std::size_t kLineBufferSize = 1024;

[[gnu::format(printf, 2, 0)]] void logLine(const char* prefix, const char* format, std::va_list arguments) {
    std::array<char, kLineBufferSize> text;
    std::vsnprintf(text.data(), text.size(), format, arguments);
    print_syncro("%s%s\r\n", prefix, text.data());
}

void logCallStackLine(const std::exception& exception, const char* what) {
    const char* mangled = typeid(exception).name();
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr),
                                                                &std::free);
    tovra::log("call stack: %s, what: '%s'", demangled ? demangled.get() : mangled, what);
}

}  // namespace

int print_syncro(const char* format, ...) {
    if (mutexLock(print_mtx) != OsResult::Ok) {
        return 0;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const int result = std::vprintf(format, arguments);
    va_end(arguments);
    mutexUnlock(print_mtx);
    return result;
}

void logWithPrefix(const char* prefix, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    logLine(prefix, format, arguments);
    va_end(arguments);
}

void tovra::log(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    logLine(kPrefix, format, arguments);
    va_end(arguments);
}

void printLogLine(void* /*context*/, int /*level*/, const char* text) {
    print_syncro("%s%s", text, "\r\n");
}

void logException(const std::exception& exception) {
    logCallStackLine(exception, exception.what());
    try {
        std::rethrow_if_nested(exception);
    } catch (const std::exception& nested) {
        logException(nested);
    } catch (...) {
        logCallStackLine(exception, "non std::exception");
    }
}
