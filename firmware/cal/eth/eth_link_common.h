// Simulated diagnostic counts of an Ethernet interface. They are added to what the MAC reports, and stay at zero
// unless a shell raises them through the command "ethLink NAME".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cal/eth/eth_link_cmd.h"

namespace cal {

class EthLinkCommon {
public:
    // "X0" has counts for one port, "X1/X2" for three, and any other interface has none.
    explicit EthLinkCommon(const std::string& interfaceName);
    EthLinkCommon(const EthLinkCommon&) = delete;
    EthLinkCommon& operator=(const EthLinkCommon&) = delete;

    // 0 for a port or key that has no count.
    [[nodiscard]] std::uint64_t count(eth::keys::diagnostic key, eth::PortNumber port) const;

private:
    static constexpr std::size_t kKeys = 56;
    using Block = std::array<std::atomic<std::uint64_t>, kKeys>;

    // May lie beyond the last block.
    [[nodiscard]] std::size_t blockOf(eth::PortNumber port) const;
    bool update(eth::diagTestOp operation, eth::keys::diagnostic key, eth::PortNumber port, std::uint64_t value);

    std::vector<Block> mBlocks;
    cc::shell::Registration mCommand;
};

}  // namespace cal
