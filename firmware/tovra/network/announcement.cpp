#include "tovra/network/announcement.h"

#include <algorithm>

namespace tovra {
namespace {

constexpr std::uint32_t kFirstNamePart = 710101004;
constexpr std::uint32_t kSecondNamePart = 710101005;
constexpr const char* kInstanceWithoutName = "Invalid EEPROM";
constexpr const char* kHostWithoutName = "ControlCardTovra";

}  // namespace

fieldbus::tl::tcpip::facade::Announcement makeAnnouncement(const OrderNumberMap& orderNumbers, FallbackReason reason) {
    fieldbus::tl::tcpip::facade::Announcement announcement;
    for (const auto& [code, item] : orderNumbers) {
        if (item.value.empty() || std::count(item.groups.begin(), item.groups.end(), kMdnsGroup) == 0) {
            continue;
        }
        if (code == kFirstNamePart || code == kSecondNamePart) {
            announcement.instanceName += item.value;
        } else {
            announcement.txtItems.push_back(std::to_string(code) + "=" + item.value);
        }
    }
    announcement.txtItems.push_back("fr=" + std::to_string(static_cast<int>(reason)));

    if (announcement.instanceName.empty()) {
        announcement.instanceName = kInstanceWithoutName;
    }
    announcement.hostName =
        announcement.instanceName == kInstanceWithoutName ? kHostWithoutName : announcement.instanceName;
    return announcement;
}

}  // namespace tovra
