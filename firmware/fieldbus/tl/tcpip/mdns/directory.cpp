#include "fieldbus/tl/tcpip/mdns/directory.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "fieldbus/tl/tcpip/mdns/dns_message.h"
#include "fieldbus/tl/tcpip/port/text_hooks.h"

namespace fieldbus::tl::tcpip::mdns {
namespace {

constexpr std::size_t kShortestType = 7;

// The longest instance name must still fit in front of the type.
bool formsAName(const std::string& type) {
    Name name;
    return name.addLabel(std::string(Name::kMaxLabel, 'x')) && name.addLabels(type) && name.addLabel("local");
}

int checkService(cc::ByteView txt, const std::string& type, int port) {
    if (port <= 0 || port > std::numeric_limits<std::uint16_t>::max() || txt.size() > kMaxTxtSize ||
        type.size() < kShortestType || !formsAName(type)) {
        return EINVAL;
    }
    return type.ends_with("._tcp") || type.ends_with("._udp") ? 0 : Directory::kUnknownProtocol;
}

}  // namespace

Service* Directory::add(cc::ByteView txt, const std::string& instance, const std::string& type, int port) {
    const auto hasSameType = [&](const std::optional<Service>& slot) {
        return slot && port::strcasecmp_tcpip(slot->type.c_str(), type.c_str()) == 0;
    };
    int error = checkService(txt, type, port);
    if (error == 0 && hostName.empty()) {
        error = ENXIO;
    }
    if (error == 0 && std::any_of(services.begin(), services.end(), hasSameType)) {
        error = EINVAL;
    }
    if (error != 0) {
        errno = error;
        return nullptr;
    }

    const auto slot = std::find(services.begin(), services.end(), std::nullopt);
    if (slot == services.end()) {
        return nullptr;
    }
    Service& service = slot->emplace();
    service.instance = instance.empty() ? hostName : instance;
    service.type = type;
    service.port = static_cast<std::uint16_t>(port);
    std::copy(txt.begin(), txt.end(), service.txt.begin());
    // A TXT record is never empty: at least it holds one empty string.
    service.txtLength = std::max<std::size_t>(txt.size(), 1);
    return &service;
}

std::optional<std::size_t> Directory::slotOf(const void* service) const {
    for (std::size_t slot = 0; slot < services.size(); ++slot) {
        if (services[slot] && &*services[slot] == service) {
            return slot;
        }
    }
    return std::nullopt;
}

}  // namespace fieldbus::tl::tcpip::mdns
