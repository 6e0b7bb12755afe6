/*
 * Each ExitHandlerRegistered puts one hook into each of two file-wide lists, and the run functions
 * call the hooks, which run that handler's own functions oldest first.
 */
#include "cal/cpudriver/exit_handler.h"

namespace cal::cpudriver {
namespace {

constinit ExitHandler::Functions abortHooks;
constinit ExitHandler::Functions exitHooks;

}  // namespace

ExitHandlerRegistered::ExitHandlerRegistered()
    : mAbortHook(abortHooks.insert([this](ExitInfoPrinter& printer) { runAbortFunctions(printer); })),
      mExitHook(exitHooks.insert([this](ExitInfoPrinter& printer) { runExitFunctions(printer); })) {}

ExitHandlerRegistered::~ExitHandlerRegistered() {
    // The entry stays in the list, but its function holds this, so it must not run again.
    mAbortHook->active = false;
    mExitHook->active = false;
}

void runAbortHooks(ExitInfoPrinter& printer) {
    abortHooks.runNewestFirst(printer);
}

void runExitHooks(ExitInfoPrinter& printer) {
    exitHooks.runNewestFirst(printer);
}

}  // namespace cal::cpudriver
