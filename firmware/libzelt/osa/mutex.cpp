#include "libzelt/osa/mutex.h"

#include "libzelt/core/error.h"

namespace zelt {
namespace {

osa_mutex checked(osa_mutex handle) {
    if (handle == nullptr) {
        ZELT_RAISE("Invalid null mutex");
    }
    return handle;
}

}  // namespace

void osa_mutex_create(osa_mutex& handle, const char* name) {
    if (const int result = static_cast<int>(mutexCreate(&handle, name)); result != 0) {
        ZELT_RAISE("Cannot create mutex, cal error %d", result);
    }
}

void osa_mutex_delete(osa_mutex handle) {
    mutexDelete(checked(handle));
}

void osa_mutex_lock(osa_mutex handle) {
    static_cast<void>(mutexLock(checked(handle)));
}

void osa_mutex_unlock(osa_mutex handle) {
    mutexUnlock(checked(handle));
}

}  // namespace zelt
