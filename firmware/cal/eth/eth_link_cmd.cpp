#include "cal/eth/eth_link_cmd.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "cc/text.h"

namespace cal {
namespace {

// Each in the order of its enumeration.
constexpr std::array<std::string_view, 3> kPorts{"cpu", "1", "2"};
constexpr std::array<std::string_view, 3> kSubcommands{"inc", "reset", "resetall"};
constexpr std::array<std::size_t, 3> kSubcommandArguments{2, 1, 0};
constexpr std::array<std::string_view, 28> kDiagnostics{"rxOctets",
                                                        "rxUnicastPackets",
                                                        "rxMulticastPackets",
                                                        "rxBroadcastPackets",
                                                        "rxNonnicastPackets",
                                                        "rxAllPackets",
                                                        "rxDiscardedPackets",
                                                        "rxErrors",
                                                        "rxInternalErrors",
                                                        "rxAlignmentErrors",
                                                        "rxFcsErrors",
                                                        "rxOversizeErrors",
                                                        "rxSymbolErrors",
                                                        "txOctets",
                                                        "txUnicastPackets",
                                                        "txMulticastPackets",
                                                        "txBroadcastPackets",
                                                        "txNonunicastPackets",
                                                        "txAllPackets",
                                                        "txDiscardedPackets",
                                                        "txErrors",
                                                        "txInternalErrors",
                                                        "txDeferred",
                                                        "txSingleCollision",
                                                        "txMultiCollisions",
                                                        "txLateCollisions",
                                                        "txExcessiveCollisions",
                                                        "txCarriersenseErrors"};

template <typename Enum, std::size_t Size>
std::optional<Enum> lookUp(const std::array<std::string_view, Size>& names, std::string_view name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found != names.end() ? std::optional{static_cast<Enum>(found - names.begin())} : std::nullopt;
}

}  // namespace

EthLinkCmd::EthLinkCmd(Update update, bool multiPort) : mUpdate(std::move(update)), mMultiPort(multiPort) {}

void EthLinkCmd::execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                         cc::shell::IShellMenu* /*menu*/) {
    view.print("%s", reply(arguments).c_str());
}

std::string EthLinkCmd::reply(const cc::shell::CommandArguments& arguments) {
    if (arguments.size() == 0) {
        return "Invalid number of arguments." + help();
    }
    if (!mMultiPort) {
        return runSubcommand(arguments, 0, eth::PortNumber::Cpu);
    }
    const auto port = lookUp<eth::PortNumber>(kPorts, arguments.at(0));
    return port ? runSubcommand(arguments, 1, *port) : "Invalid port: " + arguments.at(0);
}

std::string EthLinkCmd::runSubcommand(const cc::shell::CommandArguments& arguments, std::size_t first,
                                      eth::PortNumber port) {
    const std::string subcommand = first < arguments.size() ? arguments.at(first) : "";
    const auto operation = lookUp<eth::diagTestOp>(kSubcommands, subcommand);
    if (!operation || arguments.size() - first - 1 != kSubcommandArguments[static_cast<std::size_t>(*operation)]) {
        return "Invalid subcommand or number of arguments." + help();
    }

    std::uint64_t value = 0;
    if (operation == eth::diagTestOp::Increment) {
        const auto increment = cc::readUnsigned<std::uint64_t>(arguments.at(first + 2));
        if (!increment) {
            return "Invalid increment value: " + arguments.at(first + 2);
        }
        value = *increment;
    }
    std::optional key = eth::keys::diagnostic{};
    if (operation != eth::diagTestOp::ResetAll) {
        key = lookUp<eth::keys::diagnostic>(kDiagnostics, arguments.at(first + 1));
    }
    if (!key) {
        return "Invalid diagnostic name: " + arguments.at(first + 1);
    }
    return subcommand + (mUpdate(*operation, *key, port, value) ? " succeeded" : " failed");
}

std::string EthLinkCmd::shortDescription() const {
    return mMultiPort ? "Simulates Diagnostic counts for a given port in the Ethernet Interface"
                      : "Simulates Diagnostic counts for Ethernet Interface";
}

std::string EthLinkCmd::help() const {
    std::string text = shortDescription();
    if (mMultiPort) {
        text += "\r\nSpecify port ==> port values are cpu/1/2";
    }
    // One literal, longer than a line, so that a search for the text finds it whole.
    // clang-format off
    text += "\r\nSpecify a sub-command followed by its own set of arguments\r\n\t 'inc' <arg1> <arg2>\r\n\t\t\t==> arg1: name of the Diagnostic\r\n\t\t\t==> arg2: value of increment\r\n\t 'reset' <arg1> ==> arg1: name of the Diagnostic\r\n\t 'resetall' ==> no arguments\r\n\t supported diagnostics are,";
    // clang-format on
    for (const std::string_view name : kDiagnostics) {
        text.append("\r\n\t\t").append(name);
    }
    return text;
}

}  // namespace cal
