#include "tovra/network/ethernet_link.h"

#include <stdexcept>

#include "tovra/board_identity.h"
#include "tovra/log.h"

namespace tovra {
namespace {

constexpr cal::eth::eth_addr kDefaultMac{0x00, 0x00, 0x1B, 0x00, 0x00, 0x01};

cal::eth::eth_addr chooseMacAddress(const std::string& stored) {
    if (stored.empty()) {
        log("Setting default mac!");
        return kDefaultMac;
    }
    log("Setting mac from eeprom");
    cal::eth::eth_addr mac{};
    return fieldbus::common::util::FieldbusUtil::sscanMac(stored, mac.data()) ? mac : cal::eth::eth_addr{};
}

}  // namespace

bool startEthLink(fieldbus::tl::tcpip::facade::TcpIpStack& stack) {
    if (!stack.networkInterface().openLink(chooseMacAddress(boardIdentity().mac0.data()))) {
        throw std::runtime_error("Create startupTcpIpStack failed!");
    }
    return true;
}

void stopTcpIpStack(fieldbus::tl::tcpip::facade::TcpIpStack& stack) {
    log("Stopping tcpIpStack");
    try {
        stack.stop();
    } catch (const std::exception& error) {
        log("Exception tcpIpStack stop! %s", error.what());
    }
}

}  // namespace tovra
