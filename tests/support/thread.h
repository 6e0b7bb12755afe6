// A kernel thread that runs a function, for unit and target tests. Destruction waits for the function to return.
#pragma once

#include <cstdlib>
#include <functional>
#include <utility>

#include "cal/kernel/os.h"

namespace test {

class Thread {
public:
    // The test itself runs at priority 3.
    explicit Thread(std::function<void()> body, unsigned priority = 5, const char* name = "test",
                    std::size_t stackBytes = 32 * 1024)
        : mBody(std::move(body)) {
        const auto run = [](void* self) { static_cast<Thread*>(self)->mBody(); };
        if (threadCreateExt(&mHandle, run, this, name, priority, stackBytes) != OsResult::Ok) {
            std::abort();
        }
    }

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    void join() {
        while (threadDelete(mHandle, false) == OsResult::Timeout) {
            threadSleep(1);
        }
        mHandle = nullptr;
    }

    // Ends it where it stands.
    void kill() { threadDelete(std::exchange(mHandle, nullptr), true); }

    [[nodiscard]] ThreadHandle handle() const { return mHandle; }

private:
    std::function<void()> mBody;
    ThreadHandle mHandle = nullptr;
};

}  // namespace test
