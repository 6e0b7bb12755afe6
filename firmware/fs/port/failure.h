// How errors travel inside the file system: as a Failure, which the functions at its edge turn into errno and their
// failure value. No Failure ever reaches a caller outside.
#pragma once

#include <cerrno>
#include <new>

#include "fs/port/errors.h"

namespace fs {

struct Failure {
    int code;
};

[[noreturn]] void fail(int code);

inline void require(bool condition, int code) {
    if (!condition) {
        fail(code);
    }
}

// Runs the action. Returns 0, or the code with which it failed.
template <typename Action>
[[nodiscard]] int errorOf(Action&& action) {
    try {
        action();
        return 0;
    } catch (const Failure& failure) {
        return failure.code;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Runs the action. Returns 0 and leaves errno as it was, or returns -1 and sets errno.
template <typename Action>
int withErrno(Action&& action) {
    const int before = errno;
    const int error = errorOf(action);
    errno = error != 0 ? error : before;
    return error != 0 ? -1 : 0;
}

// Remembers the errors after which nothing in memory can be trusted to match the medium.
class ErrorLatch {
public:
    [[nodiscard]] bool isSet() const { return mCode != 0; }
    void clear() { mCode = 0; }

    // Keeps the gravest of kOutOfMemory, kInconsistent and kIoError, and ignores every other code.
    void record(int code);

    void failIfSet() const { require(mCode == 0, mCode); }

    // Runs the action, and records its failure before passing it on.
    template <typename Action>
    decltype(auto) watch(Action&& action) {
        try {
            return action();
        } catch (const Failure& failure) {
            record(failure.code);
            throw;
        } catch (const std::bad_alloc&) {
            record(kOutOfMemory);
            throw;
        }
    }

private:
    int mCode = 0;
};

}  // namespace fs
