// A socket that any task may close, to end another's wait on it, and that is closed only once.
#pragma once

#include <atomic>

namespace tovra {

class OwnedSocket {
public:
    // `closeFailure` is the whole console line for a close that fails, a format for the errno.
    explicit OwnedSocket(const char* closeFailure) : mCloseFailure(closeFailure) {}
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() { close(); }

    // Takes a descriptor over, or nothing for -1.
    void adopt(int descriptor) { mDescriptor = descriptor > 0 ? descriptor : kNone; }
    [[nodiscard]] int release() { return mDescriptor.exchange(kNone); }

    // Once it is closed, a descriptor that every socket call refuses.
    [[nodiscard]] int get() const { return mDescriptor; }
    explicit operator bool() const { return get() != kNone; }

    void close() { close(mCloseFailure); }
    // `failure` as `closeFailure`.
    void close(const char* failure);

private:
    static constexpr int kNone = 0;

    const char* mCloseFailure;
    std::atomic<int> mDescriptor{kNone};
};

}  // namespace tovra
