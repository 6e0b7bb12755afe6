// The shell command that counts, clears and shows the DMA controller's interrupt status.
#pragma once

#include "cc/shell/shell.h"

namespace cmb::hostinfra::link {

class HsBusDiagnosticCommand3 final : public cc::shell::ICommand {
public:
    void execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* menu) override;
    void argumentAssistance(const cc::shell::CommandArguments& /*arguments*/,
                            std::vector<std::string>& /*words*/) override {}
    [[nodiscard]] std::string shortDescription() const override { return "Prints diagnostics for HSSbusDMA interface"; }
    [[nodiscard]] std::string help() const override { return "usage example:\r\n    shell>hsbusdma diagnostics\r\n"; }
};

}  // namespace cmb::hostinfra::link
