#include "cal/eth/eth_link_common.h"

#include <algorithm>
#include <functional>

namespace cal {
namespace {

std::size_t portsOf(const std::string& interfaceName) {
    if (interfaceName == "X1/X2") {
        return 3;
    }
    return interfaceName == "X0" ? 1 : 0;
}

}  // namespace

EthLinkCommon::EthLinkCommon(const std::string& interfaceName) : mBlocks(portsOf(interfaceName)) {
    if (shellRegistry && !mBlocks.empty()) {
        auto command = std::make_shared<EthLinkCmd>(std::bind_front(&EthLinkCommon::update, this), mBlocks.size() > 1);
        mCommand = shellRegistry->registerCommand("ethLink " + interfaceName, std::move(command));
    }
}

std::uint64_t EthLinkCommon::count(eth::keys::diagnostic key, eth::PortNumber port) const {
    const std::size_t block = blockOf(port);
    const auto index = static_cast<std::size_t>(key);
    return block < mBlocks.size() && index < kKeys ? mBlocks[block][index].load() : 0;
}

std::size_t EthLinkCommon::blockOf(eth::PortNumber port) const {
    return port == eth::PortNumber::External1 && mBlocks.size() == 1 ? 0 : static_cast<std::size_t>(port);
}

bool EthLinkCommon::update(eth::diagTestOp operation, eth::keys::diagnostic key, eth::PortNumber port,
                           std::uint64_t value) {
    const auto index = static_cast<std::size_t>(key);
    if (blockOf(port) >= mBlocks.size() || index >= kKeys) {
        return false;
    }
    Block& block = mBlocks[blockOf(port)];
    switch (operation) {
        case eth::diagTestOp::Increment: block[index] += value; return true;
        case eth::diagTestOp::Reset: block[index] = 0; return true;
        case eth::diagTestOp::ResetAll: std::fill(block.begin(), block.end(), 0); return true;
    }
    return false;
}

}  // namespace cal
