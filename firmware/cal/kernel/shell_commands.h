// The kernel's shell commands. They describe the image's own memory, so a native program has none.
#pragma once

#include <vector>

#include "cc/shell/shell.h"

namespace cal::kernel {

[[nodiscard]] std::vector<cc::shell::Registration> registerShellCommands(cc::shell::ICommandRegistry& registry);

}  // namespace cal::kernel
