// All tasks share the standard streams, and this C library has no locks for them. The linker's --wrap leads every way
// into a stream's buffer through here.
#include <cstdarg>
#include <cstdio>

#include "board/runtime/context.h"
#include "kernel/mutex.h"

struct __suio;

namespace {

constinit os::Mutex streamLock("stdio");

template <typename... Parameters>
int locked(int (*function)(Parameters...), Parameters... arguments) {
    if (board::inIllegalContext()) {
        return function(arguments...);
    }
    const os::MutexGuard guard(streamLock);
    return function(arguments...);
}

}  // namespace

extern "C" {

int __real__vfprintf_r(_reent* state, FILE* stream, const char* format, std::va_list arguments);
int __wrap__vfprintf_r(_reent* state, FILE* stream, const char* format, std::va_list arguments) {
    return locked(__real__vfprintf_r, state, stream, format, arguments);
}

int __real___sfvwrite_r(_reent* state, FILE* stream, __suio* pieces);
int __wrap___sfvwrite_r(_reent* state, FILE* stream, __suio* pieces) {
    return locked(__real___sfvwrite_r, state, stream, pieces);
}

int __real__putc_r(_reent* state, int character, FILE* stream);
int __wrap__putc_r(_reent* state, int character, FILE* stream) {
    return locked(__real__putc_r, state, character, stream);
}

int __real_putc(int character, FILE* stream);
int __wrap_putc(int character, FILE* stream) {
    return locked(__real_putc, character, stream);
}

int __real_fflush(FILE* stream);
int __wrap_fflush(FILE* stream) {
    return locked(__real_fflush, stream);
}
}
