// What the C library expects of an operating system. Every descriptor writes to the console; nothing opens one, since
// files are reached through the file system's own API.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "board/console.h"
#include "board/fatal.h"

namespace {

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

extern "C" {

// A task's output goes out as the C library hands it over, a line or a full buffer at once, so lines stay whole.
int _write(int /*descriptor*/, const char* buffer, int length) {
    if (buffer != nullptr && length > 0) {
        consoleWriteLines({buffer, static_cast<std::size_t>(length)});
    }
    return length;
}

int _read(int /*descriptor*/, char* /*buffer*/, int /*length*/) {
    return fail(EBADF);
}

int _close(int /*descriptor*/) {
    return fail(EBADF);
}

int _lseek(int /*descriptor*/, int /*offset*/, int /*whence*/) {
    return fail(ESPIPE);
}

int _isatty(int /*descriptor*/) {
    return 1;
}

int _fstat(int /*descriptor*/, struct stat* status) {
    *status = {};
    status->st_mode = S_IFCHR;
    return 0;
}

// Only std::random_device refers to it. Randomness is the security library's business.
int getentropy(void* /*buffer*/, std::size_t /*length*/) {
    return fail(ENOSYS);
}

void abort() {
    local_abort();
}

void _exit(int /*status*/) {
    local_abort();
}

// An image never exits, so static objects are never destroyed. The library's own list of them would need a lock.
void* __dso_handle = nullptr;

int __aeabi_atexit(void* /*object*/, void (* /*destructor*/)(void*), void* /*library*/) {
    return 0;
}
}
