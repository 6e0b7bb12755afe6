// The registry of threads by name. It begins with "Main Task" and the kernel's own tasks. Any task may call it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cal/kernel/mutex.h"
#include "cal/kernel/os.h"

namespace cal {

struct ThreadInfo {
    std::string name;
    ThreadHandle handle = nullptr;
};

class IThreadList {
public:
    virtual ~IThreadList() = default;

    // A thread without a name is given one.
    virtual void addThread(std::string name, ThreadHandle handle) = 0;
    virtual void removeThread(ThreadHandle handle) = 0;
    // The first of that name; its handle is null when there is none.
    virtual ThreadInfo findThread(const std::string& name) = 0;
    // Raises std::logic_error outside the list.
    virtual ThreadInfo at(std::size_t position) = 0;
    virtual std::shared_ptr<std::vector<ThreadInfo>> getThreadList() = 0;
};

class ThreadList final : public IThreadList {
public:
    ThreadList();

    void addThread(std::string name, ThreadHandle handle) override;
    void removeThread(ThreadHandle handle) override;
    ThreadInfo findThread(const std::string& name) override;
    ThreadInfo at(std::size_t position) override;
    std::shared_ptr<std::vector<ThreadInfo>> getThreadList() override;

private:
    void targetSpecificSetup();

    Mutex mMutex{"ThreadList"};
    std::vector<ThreadInfo> mThreads;
    std::uint16_t mUnnamedCount = 0;
};

}  // namespace cal
