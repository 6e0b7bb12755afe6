/*
 * Compares names without regard to case, and cuts a full name into host and domain.
 */
#include "fieldbus/tl/tcpip/port/text_hooks.h"

#include <strings.h>

#include <algorithm>

namespace fieldbus::tl::tcpip::port {

int strcasecmp_tcpip(const char* a, const char* b) {
    return strcasecmp(a, b) == 0 ? 0 : -1;
}

void splitFQDN(const char* name, std::size_t length, char* host, char* domain) {
    const char* const end = name + length;
    // "plc.site.lan" gives "plc" and "site.lan"; without a dot the domain is empty.
    const char* const dot = std::find(name, end, '.');
    *std::copy(name, dot, host) = '\0';
    *std::copy(dot == end ? end : dot + 1, end, domain) = '\0';
}

}  // namespace fieldbus::tl::tcpip::port
