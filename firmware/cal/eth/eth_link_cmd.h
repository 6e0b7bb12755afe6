// The shell command that changes an interface's simulated diagnostic counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cal/eth/eth_types.h"
#include "cc/shell/shell.h"

namespace cal {

namespace eth {
enum class diagTestOp { Increment, Reset, ResetAll };
}  // namespace eth

class EthLinkCmd final : public cc::shell::ICommand {
public:
    using Update = std::function<bool(eth::diagTestOp, eth::keys::diagnostic, eth::PortNumber, std::uint64_t value)>;

    // With `multiPort` the first argument names the port.
    EthLinkCmd(Update update, bool multiPort);

    void execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* menu) override;
    void argumentAssistance(const cc::shell::CommandArguments& /*arguments*/,
                            std::vector<std::string>& /*words*/) override {}
    [[nodiscard]] std::string shortDescription() const override;
    [[nodiscard]] std::string help() const override;

private:
    std::string reply(const cc::shell::CommandArguments& arguments);
    std::string runSubcommand(const cc::shell::CommandArguments& arguments, std::size_t first, eth::PortNumber port);

    Update mUpdate;
    bool mMultiPort;
};

}  // namespace cal
