#include "cal/kernel/shell_commands.h"

#include "cal/kernel/port/arm/malloc_stat_cmd.h"
#include "cal/kernel/port/arm/mem_stat_cmd.h"

namespace cal::kernel {
namespace {

class SfrCommandMeta final : public cc::shell::ICommand {
public:
    void execute(const cc::shell::CommandArguments& /*arguments*/, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* /*menu*/) override {
        view.print("Command group \"sfr\" disabled, no Special Function Registers are available.");
    }

    void argumentAssistance(const cc::shell::CommandArguments& /*arguments*/,
                            std::vector<std::string>& /*words*/) override {}
    [[nodiscard]] std::string shortDescription() const override { return "Special Function Register access"; }
};

}  // namespace

std::vector<cc::shell::Registration> registerShellCommands(cc::shell::ICommandRegistry& registry) {
    return {registry.registerCommand("profiling mem", std::make_shared<MemStatCmd>()),
            registry.registerCommand("profiling heap", std::make_shared<MallocStatCmd>()),
            registry.registerCommand("sfr", std::make_shared<SfrCommandMeta>())};
}

}  // namespace cal::kernel
