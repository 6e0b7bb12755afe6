#include "fieldbus/tl/tcpip/port/clock_hooks.h"

#include <random>

#include <lwip/sys.h>

#include "soc/global_timer.h"

namespace fieldbus::tl::tcpip::port {

std::chrono::milliseconds now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(soc::uptime());
}

extern "C" u32_t sys_now() {
    return static_cast<u32_t>(now().count());
}

// Each draw is stirred with the timer, so that two boards, and two starts of one board, soon part ways.
extern "C" std::uint32_t stackRandom() {
    static std::minstd_rand generator;
    generator.seed(generator() ^ static_cast<std::uint32_t>(soc::globalTimerCount()));
    return static_cast<std::uint32_t>(generator());
}

}  // namespace fieldbus::tl::tcpip::port
