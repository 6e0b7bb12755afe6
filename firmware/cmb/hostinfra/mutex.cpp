#include "cmb/hostinfra/mutex.h"

#include "cmb/hostinfra/os_error.h"
#include "soc/cpu.h"

namespace cmb::hostinfra {

Mutex::Mutex(const std::string& name) {
    switch (soc::coreId() == 0 ? mutexCreate(&mHandle, name.c_str()) : OsResult::Refused) {
        case OsResult::Ok: return;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "cmb::hostinfra::Mutex::Mutex() invalid argument");
        case OsResult::NoMemory:
            throwOsError(std::errc::not_enough_memory, "cmb::hostinfra::Mutex::Mutex() out of memory");
        default: throwOsError(std::errc::no_lock_available, "cmb::hostinfra::Mutex::Mutex()");
    }
}

Mutex::~Mutex() {
    mutexDelete(mHandle);
}

void Mutex::lock() {
    switch (mutexLock(mHandle)) {
        case OsResult::Ok: return;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "cmb::hostinfra::Mutex::lock() invalid argument");
        default: throwOsError(std::errc::no_lock_available, "cmb::hostinfra::Mutex::lock()");
    }
}

bool Mutex::tryLock() {
    switch (mutexTryLock(mHandle)) {
        case OsResult::Ok: return true;
        case OsResult::Timeout: return false;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "cmb::hostinfra::Mutex::tryLock() invalid argument");
        default:
            throwOsError(std::errc::no_lock_available,
                         "cmb::hostinfra::Mutex::tryLock() unexpected error in locking mutex ");
    }
}

void Mutex::unlock() {
    if (mutexUnlock(mHandle) != OsResult::Ok) {
        throwOsError(std::errc::no_lock_available, "cmb::hostinfra::Mutex::unlock()");
    }
}

}  // namespace cmb::hostinfra
