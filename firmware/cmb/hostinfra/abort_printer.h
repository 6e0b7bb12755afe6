// Adds a component's state to what the system prints when it stops, for as long as this object lives.
#pragma once

#include <array>

#include "cal/cpudriver/exit_handler.h"

namespace cmb::hostinfra {

class AbortPrinter {
public:
    AbortPrinter(cal::cpudriver::ExitHandler& exitHandler, const cal::cpudriver::ExitHandler::Function& function)
        : mEntries{exitHandler.registerAbortFunction(function), exitHandler.registerExitFunction(function)} {}
    AbortPrinter(const AbortPrinter&) = delete;
    AbortPrinter& operator=(const AbortPrinter&) = delete;

    ~AbortPrinter() {
        for (auto* entry : mEntries) {
            entry->active = false;
        }
    }

private:
    std::array<cal::cpudriver::ExitHandler::HandlerEntry*, 2> mEntries;
};

}  // namespace cmb::hostinfra
