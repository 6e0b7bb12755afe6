#include "cal/kernel/shell_commands.h"

namespace cal::kernel {

std::vector<cc::shell::Registration> registerShellCommands(cc::shell::ICommandRegistry& /*registry*/) {
    return {};
}

}  // namespace cal::kernel
