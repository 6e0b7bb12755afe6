#include "cal/kernel/kernel_start.h"

#include <array>
#include <cstdio>

#include "board/fatal.h"
#include "cal/kernel/task_locals.h"
#include "kernel/kernel.h"

namespace cal {
namespace {

constexpr os::Priority kMainTaskPriority = 5;
constexpr std::size_t kMainStackWords = 0x8000;

std::array<os::StackWord, kMainStackWords> mainStack;

[[noreturn]] void reportStackOverflow(os::Task& task) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "Stack overflow in %s", task.options.name);
    exceptionReport(text.data());
}

}  // namespace

constinit os::Task mainTask;

void startKernel(void (*body)(void*), void* argument) {
    OS_TLS_Init();
    os::init({OS_TLS_TaskCreate, OS_TLS_TaskDel, OS_TLS_TaskSw, reportStackOverflow});
    os::createTask(mainTask, {kMainTaskName, body, argument, kMainTaskPriority, mainStack});
    os::start();
}

}  // namespace cal
