// The shell command "profiling mem": the sizes, or with "verbose" the boundaries, of the image's memory areas.
#pragma once

#include "cc/shell/shell.h"

namespace cal::kernel {

class MemStatCmd final : public cc::shell::ICommand {
public:
    void execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* menu) override;
    void argumentAssistance(const cc::shell::CommandArguments& arguments, std::vector<std::string>& words) override;
    [[nodiscard]] std::string shortDescription() const override;
    [[nodiscard]] std::string help() const override;
};

}  // namespace cal::kernel
