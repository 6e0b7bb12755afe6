#include "cal/kernel/thread_list.h"

#include <algorithm>

#include "cal/kernel/blocks.h"
#include "cal/kernel/kernel_start.h"
#include "kernel/kernel.h"

namespace cal {
namespace {

ThreadBlock blockOf(os::KernelTask which) {
    return ThreadBlock(os::kernelTaskName(which), &os::kernelTask(which));
}

}  // namespace

ThreadList::ThreadList() {
    targetSpecificSetup();
}

void ThreadList::targetSpecificSetup() {
    using os::KernelTask;
    static ThreadBlock blocks[] = {ThreadBlock(kMainTaskName, &mainTask), blockOf(KernelTask::Timer),
                                   blockOf(KernelTask::Statistics), blockOf(KernelTask::Tick),
                                   blockOf(KernelTask::Idle)};
    for (ThreadBlock& block : blocks) {
        addThread(block.name.text(), &block);
    }
}

void ThreadList::addThread(std::string name, ThreadHandle handle) {
    const std::lock_guard lock(mMutex);
    if (name.empty()) {
        name = "Unnamed_Thread" + std::to_string(++mUnnamedCount);
    }
    mThreads.push_back({std::move(name), handle});
}

void ThreadList::removeThread(ThreadHandle handle) {
    const std::lock_guard lock(mMutex);
    std::erase_if(mThreads, [handle](const ThreadInfo& thread) { return thread.handle == handle; });
}

ThreadInfo ThreadList::findThread(const std::string& name) {
    const std::lock_guard lock(mMutex);
    const auto found = std::find_if(mThreads.begin(), mThreads.end(),
                                    [&name](const ThreadInfo& thread) { return thread.name == name; });
    return found != mThreads.end() ? *found : ThreadInfo{};
}

ThreadInfo ThreadList::at(std::size_t position) {
    const std::lock_guard lock(mMutex);
    return mThreads.at(position);
}

std::shared_ptr<std::vector<ThreadInfo>> ThreadList::getThreadList() {
    const std::lock_guard lock(mMutex);
    return std::make_shared<std::vector<ThreadInfo>>(mThreads);
}

}  // namespace cal
