// The shell command "profiling heap", and the one heap profiler behind it, which is never destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "cc/shell/shell.h"

namespace cal::kernel {

// Each answers its report. The first throws when the heap cannot hold the tables.
std::string createHeapProfiler(std::uint32_t maximum);
std::string takeSnapshot();
std::string getHeapAllocDetails(std::uint32_t first, std::uint32_t count);

class MallocStatCmd final : public cc::shell::ICommand {
public:
    void execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* menu) override;
    void argumentAssistance(const cc::shell::CommandArguments& arguments, std::vector<std::string>& words) override;
    [[nodiscard]] std::string shortDescription() const override;
};

}  // namespace cal::kernel
