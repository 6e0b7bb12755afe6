// What the handles of os.h point to. Inside cal/kernel only.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "cal/kernel/os.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "soc/cpu.h"

namespace cal {

class OsName {
public:
    constexpr explicit OsName(const char* name) {
        std::string_view(name != nullptr ? name : "").copy(mText.data(), kMaxOsNameLength);
    }

    [[nodiscard]] constexpr const char* text() const { return mText.data(); }

private:
    std::array<char, kMaxOsNameLength + 1> mText{};
};

struct MutexBlock {
    explicit MutexBlock(const char* text) : name(text) {}

    OsName name;
    os::Mutex mutex{name.text()};
};

struct SemaphoreBlock {
    constexpr SemaphoreBlock(const char* text, std::uint32_t count) : name(text), semaphore(name.text(), count) {}

    OsName name;
    os::Semaphore semaphore;
};

struct ThreadBlock {
    // A block for a task that someone else made has that task's record in place of its own.
    constexpr explicit ThreadBlock(const char* text, const os::Task* foreign = nullptr)
        : name(text), foreignTask(foreign) {}

    OsName name;
    const os::Task* foreignTask;
    os::Task task;
    SemaphoreBlock sleep{"", 0};
    os::StackWord* stack = nullptr;
};

// Runs a kernel operation on a handle's block, after the checks that all of them share.
template <typename Block, typename Operation>
OsResult withBlock(Block* block, Operation operation) {
    if (block == nullptr) {
        return OsResult::BadArgument;
    }
    if (soc::coreId() != 0) {
        return OsResult::Refused;
    }
    switch (operation(*block)) {
        case os::Error::None: return OsResult::Ok;
        case os::Error::WouldBlock:
        case os::Error::Timeout: return OsResult::Timeout;
        default: return OsResult::Refused;
    }
}

}  // namespace cal
