// Console output of the boot loader core, serialised between tasks.
#pragma once

#include <exception>

#include "cal/kernel/os.h"

// Null until `startup` creates it.
extern MutexHandle print_mtx;

// Answers as printf does. It prints nothing and answers 0 without `print_mtx`, and on core 1.
[[gnu::format(printf, 1, 2)]] int print_syncro(const char* format, ...);

// One line: the prefix, at most 1023 characters of text, CR LF.
[[gnu::format(printf, 2, 3)]] void logWithPrefix(const char* prefix, const char* format, ...);

// The sink for the security library's log.
void printLogLine(void* context, int level, const char* text);

// One line for the exception and one for each that is nested in it, outermost first.
void logException(const std::exception& exception);

namespace tovra {

// One line with the prefix "TOVRA - ".
[[gnu::format(printf, 1, 2)]] void log(const char* format, ...);

}  // namespace tovra
