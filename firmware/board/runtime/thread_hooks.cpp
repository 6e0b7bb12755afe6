// The keys and mutexes of bits/gthr-default.h. A key is a task register, and a mutex that fails is a fatal stop.
#include <bits/gthr.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "board/fatal.h"
#include "board/runtime/context.h"
#include "kernel/mutex.h"

struct __gthread_mutex_record {
    // Declared before the mutex, whose constructor takes the address of this buffer. The text is
    // filled in later, by `__gthread_mutex_init_function`.
    std::array<char, 15> name{};
    os::Mutex mutex{name.data()};
};

namespace {

enum class Operation : long { Init = 1, Lock = 3, Unlock = 6 };

std::array<void (*)(void*), os::kTaskRegisters> keyDestructors;
std::atomic<unsigned> mutexesCreated{0};

[[noreturn]] void reportFailure(Operation operation, long error) {
    std::array<char, 50> text{};
    std::snprintf(text.data(), text.size(), "gthrError: %ld, (%ld, %ld)", static_cast<long>(operation), error,
                  static_cast<long>(soc::coreId()));
    exceptionReport(text.data());
}

int perform(Operation operation, os::Error (os::Mutex::*action)(), __gthread_mutex_t record) {
    // Until the kernel runs, lock and unlock report success without touching the mutex. After
    // that, a call from core 1 becomes WrongCore and so a fatal stop, again without touching it.
    if (os::isRunning()) {
        const os::Error error = soc::coreId() == 0 ? (record->mutex.*action)() : os::Error::WrongCore;
        if (error != os::Error::None) {
            reportFailure(operation, static_cast<long>(error));
        }
    }
    return 0;
}

std::uintptr_t& taskRegister(__gthread_key_t key, const char* complaint) {
    // The key is checked before it serves as an index, and the task before it is dereferenced.
    // `exceptionReport` does not come back, as `reportFailure` also relies on.
    if (board::inIllegalContext() || key >= os::kTaskRegisters || os::currentTask() == nullptr) {
        exceptionReport(complaint);
    }
    return os::currentTask()->registers[key];
}

}  // namespace

int __gthread_key_create(__gthread_key_t* key, void (*destructor)(void*)) {
    if (board::inIllegalContext()) {
        return ENOMEM;
    }
    const auto number = os::allocateTaskRegister();
    if (!number) {
        return -1;
    }
    keyDestructors[*number] = destructor;
    *key = *number;
    return 0;
}

int __gthread_key_delete(__gthread_key_t key) {
    if (board::inIllegalContext()) {
        return ENOMEM;
    }
    if (key >= keyDestructors.size()) {
        return EINVAL;
    }
    // The entry is cleared before the call, so deleting the key a second time runs nothing. The
    // destructor is called once with null, not with the values that tasks hold.
    if (const auto destructor = std::exchange(keyDestructors[key], nullptr)) {
        destructor(nullptr);
    }
    return 0;
}

void* __gthread_getspecific(__gthread_key_t key) {
    return reinterpret_cast<void*>(taskRegister(key, "__gthread_getspecific called from illegal context"));
}

int __gthread_setspecific(__gthread_key_t key, const void* value) {
    taskRegister(key, "__gthread_setspecific called from illegal context") = reinterpret_cast<std::uintptr_t>(value);
    return 0;
}

void __gthread_mutex_init_function(__gthread_mutex_t* mutex) {
    auto* record = new (std::nothrow) __gthread_mutex_record;
    if (record == nullptr) {
        reportFailure(Operation::Init, ENOMEM);
    }
    // The modulus keeps the number to nine digits: `gthr_999999999` is 14 characters and, with its
    // terminator, exactly fills the 15 of `name`. The first mutex is `gthr_0000`.
    std::snprintf(record->name.data(), record->name.size(), "gthr_%04d",
                  static_cast<int>(mutexesCreated++ % 1'000'000'000));
    *mutex = record;
}

int __gthread_mutex_destroy(__gthread_mutex_t* mutex) {
    (*mutex)->mutex.abandon();
    // The caller's handle becomes null, so it has to be initialised again before the next lock.
    delete std::exchange(*mutex, nullptr);
    return 0;
}

int __gthread_mutex_lock(__gthread_mutex_t* mutex) {
    return perform(Operation::Lock, &os::Mutex::lock, *mutex);
}

int __gthread_mutex_unlock(__gthread_mutex_t* mutex) {
    return perform(Operation::Unlock, &os::Mutex::unlock, *mutex);
}
