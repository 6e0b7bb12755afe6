// Opening and closing the board's Ethernet link.
#pragma once

#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"

namespace tovra {

// Opens MAC and PHY with the address from the EEPROM: the default address when it has none, and zeros when it is
// malformed. Never answers false: a failure is logged and thrown as std::runtime_error, and leaves the link closed.
bool startEthLink(fieldbus::tl::tcpip::facade::TcpIpStack& stack);

// Stops the stack and closes the link, whichever of them runs. A failure is only logged. No NetworkingThread may be
// left on the stack.
void stopTcpIpStack(fieldbus::tl::tcpip::facade::TcpIpStack& stack);

}  // namespace tovra
