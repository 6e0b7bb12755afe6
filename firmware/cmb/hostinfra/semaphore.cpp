#include "cmb/hostinfra/semaphore.h"

#include "cmb/hostinfra/os_error.h"

namespace cmb::hostinfra {

Semaphore::Semaphore(std::uint32_t count, const std::string& name) {
    switch (semaphoreCreate(&mHandle, static_cast<std::int32_t>(count), name.c_str())) {
        case OsResult::Ok: return;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument,
                         "cmb::hostinfra::Semaphore::Semaphore(U32, U32, const char*), invalid argument");
        case OsResult::NoMemory:
            throwOsError(std::errc::not_enough_memory,
                         "cmb::hostinfra::Semaphore::Semaphore(U32, U32, const char*), not enough memory");
        default:
            throwOsError(std::errc::not_enough_memory, "cmb::hostinfra::Semaphore::Semaphore(U32, U32, const char*), ");
    }
}

Semaphore::~Semaphore() {
    semaphoreDelete(mHandle);
}

void Semaphore::wait() {
    switch (semaphoreWait(mHandle, kWaitForever)) {
        case OsResult::Ok: return;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "cmb::hostinfra::Semaphore::wait(), invalid argument");
        default: throwOsError(std::errc::no_lock_available, "cmb::hostinfra::Semaphore::wait()");
    }
}

void Semaphore::signal() {
    switch (semaphoreSignal(mHandle)) {
        case OsResult::Ok: return;
        case OsResult::BadArgument:
            throwOsError(std::errc::invalid_argument, "cmb::hostinfra::Semaphore::signal(), invalid argument");
        default: throwOsError(std::errc::no_lock_available, "cmb::hostinfra::Semaphore::signal()");
    }
}

}  // namespace cmb::hostinfra
