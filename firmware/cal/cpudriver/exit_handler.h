// The registry of functions that describe a component's state when the system stops.
#pragma once

#include <functional>

#include "cal/cpudriver/exit_info_printer.h"
#include "cal/cpudriver/handler_list.h"

namespace cal::cpudriver {

class ExitHandler {
public:
    using ExitInfoPrinter = cpudriver::ExitInfoPrinter;
    using Function = std::function<void(ExitInfoPrinter&)>;
    using Functions = HandlerList<void(ExitInfoPrinter&)>;
    // Valid as long as the handler. The owner deregisters by storing false in `active`.
    using HandlerEntry = Functions::Entry;

    virtual ~ExitHandler() = default;

    // An abort function runs with interrupts masked and the kernel frozen: it must not allocate or wait.
    HandlerEntry* registerAbortFunction(Function function) { return mAbortFunctions.insert(std::move(function)); }
    HandlerEntry* registerExitFunction(Function function) { return mExitFunctions.insert(std::move(function)); }

    void runAbortFunctions(ExitInfoPrinter& printer) const { mAbortFunctions.runOldestFirst(printer); }
    void runExitFunctions(ExitInfoPrinter& printer) const { mExitFunctions.runOldestFirst(printer); }

private:
    Functions mAbortFunctions;
    Functions mExitFunctions;
};

// A handler whose abort functions the fatal stop runs.
class ExitHandlerRegistered final : public ExitHandler {
public:
    ExitHandlerRegistered();
    ~ExitHandlerRegistered() override;

private:
    HandlerEntry* mAbortHook;
    HandlerEntry* mExitHook;
};

// Run the functions of every ExitHandlerRegistered, the newest handler first.
void runAbortHooks(ExitInfoPrinter& printer);
void runExitHooks(ExitInfoPrinter& printer);

}  // namespace cal::cpudriver
