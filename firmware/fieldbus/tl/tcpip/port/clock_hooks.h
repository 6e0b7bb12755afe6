// The stack's time.
#pragma once

#include <chrono>

namespace fieldbus::tl::tcpip::port {

// Since reset.
[[nodiscard]] std::chrono::milliseconds now();

}  // namespace fieldbus::tl::tcpip::port
