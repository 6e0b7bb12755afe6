#include "cmb/hsnwm/service_settings.h"

#include <limits>
#include <stdexcept>

#include "cal/hsbus/dma.h"
#include "cc/text.h"
#include "cmb/config/factory.h"
#include "cmb/config/simple_configurator.h"

namespace cmb::hsnwm {
namespace {

using config::BaseFactory;
using config::IArgumentElement;

constexpr std::uint8_t kLastFifo = cal::hsbus::kChannelCount - 1;

// Both are bit positions: of a port mask, and of a port's decoder value.
constexpr std::uint8_t kLastPortId = 31;
constexpr std::uint8_t kMaxSubPorts = 16;

std::string required(const IArgumentElement& element, const std::string& argument) {
    return BaseFactory::GetArgument<std::string>(element, argument);
}

std::string optional(const IArgumentElement& element, const std::string& argument, std::string absent = {}) {
    BaseFactory::TryGetArgument(element, argument, absent);
    return absent;
}

// The end of the line that refuses a number too wide for T.
template <typename T>
constexpr const char* excessText() {
    static_assert(std::numeric_limits<T>::digits == 8 || std::numeric_limits<T>::digits == 16 ||
                  std::numeric_limits<T>::digits == 32);
    if constexpr (std::numeric_limits<T>::digits == 8) {
        return "' exceeds 8 bits.";
    } else if constexpr (std::numeric_limits<T>::digits == 16) {
        return "' exceeds 16 bits.";
    } else {
        return "' exceeds 32 bits.";
    }
}

// Decimal, or hexadecimal or octal as in C.
template <typename T>
T stringToNumber(const std::string& text, const std::string& context) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (end == text.c_str()) {
        throw std::invalid_argument("stoul");
    }
    if (value > std::numeric_limits<T>::max()) {
        throw std::invalid_argument(cc::concat(context, "Value '", text, excessText<T>()));
    }
    return static_cast<T>(value);
}

// The enumerator whose position in `names` the text has.
template <typename Enum>
Enum stringToEnum(const std::string& text, std::initializer_list<const char*> names, const std::string& complaint) {
    const auto found = std::find_if(names.begin(), names.end(), [&](auto name) { return name && text == name; });
    if (found == names.end()) {
        throw std::invalid_argument(complaint);
    }
    return static_cast<Enum>(found - names.begin());
}

NodeRole stringToRole(const std::string& text, const std::string& name) {
    return stringToEnum<NodeRole>(text, {"Master", nullptr, nullptr, nullptr, "Follower", "PowerBusFollower"},
                                  name + " Role='" + text + "' is invalid!");
}

SharedFidTopic stringToTopic(const std::string& text, const std::string& context) {
    return stringToEnum<SharedFidTopic>(
        text,
        {nullptr, "PD_PWM_REFERENCE", "PD_INTERNAL_SENSING", "PD_POWER_BALANCE", "PD_EXTERNAL_SENSING",
         "PD_EXTERNAL_PCC2PCC", "PD_INTERNAL_SENSING_AVG", "PD_EVENT_HANDLER", "PD_OPT_REFERENCE"},
        context + "Invalid shared FID topic.");
}

TopologyDirection stringToDirection(const std::string& text, const std::string& context) {
    return stringToEnum<TopologyDirection>(text, {"N", "NE", "E", "SE", "S", "SW", "W", "NW", "INTERNAL"},
                                           context + "Invalid direction " + text);
}

LocalFidStore::FidRequirement parseRequirement(const IArgumentElement& group, const std::string& context) {
    const LocalFidStore::FidRequirement requirement{
        stringToNumber<std::uint32_t>(required(group, "InputPorts"), context),
        stringToNumber<std::uint8_t>(required(group, "FifoIndex"), context)};
    if (requirement.fifoIndex > kLastFifo) {
        throw std::invalid_argument(context + "Invalid FIFO index.");
    }
    return requirement;
}

LocalFidStore::Requirements parsePrivateFids(const IArgumentElement& config, const std::string& context) {
    LocalFidStore::Requirements requirements;
    for (const config::FactoryConfig& group : BaseFactory::GetArgumentSubsets(config, "PrivateFid")) {
        requirements.push_back(
            parseRequirement(group, context + "While parsing private FID '" + optional(group, "Description") + "': "));
    }
    return requirements;
}

LocalFidStore::SharedRequirements parseSharedFids(const IArgumentElement& config, const std::string& context) {
    constexpr std::size_t kFidsPerTopic = 8;
    // The FIDs of this topic go to one FIFO each.
    const SharedFidTopic spreadTopic = optional(config, "BoardType") == "Corvalith"
                                           ? SharedFidTopic::PD_INTERNAL_SENSING
                                           : SharedFidTopic::PD_EXTERNAL_SENSING;
    LocalFidStore::SharedRequirements shared;
    for (const config::FactoryConfig& group : BaseFactory::GetArgumentSubsets(config, "SharedFidTopic")) {
        const std::string id = required(group, "Id");
        const std::string groupContext = context + "While parsing topic '" + id + "': ";
        const SharedFidTopic topic = stringToTopic(id, groupContext);
        LocalFidStore::Requirements entries(topic == SharedFidTopic::PD_PWM_REFERENCE ? 1 : kFidsPerTopic,
                                            parseRequirement(group, groupContext));
        for (std::size_t i = 1; topic == spreadTopic && i < entries.size(); ++i) {
            entries[i].fifoIndex = std::min(static_cast<std::uint8_t>(entries[i - 1].fifoIndex + 1), kLastFifo);
        }
        shared.emplace(topic, std::move(entries));
    }
    return shared;
}

PortSettings parsePort(const IArgumentElement& config, const std::string& prefix, const std::string& serviceContext) {
    PortSettings port{required(config, prefix + "Name")};
    const std::string context = serviceContext + "While parsing port '" + port.name + "': ";
    port.id = stringToNumber<std::uint8_t>(required(config, prefix + "PortId"), context);
    port.direction = stringToDirection(required(config, prefix + "Direction"), context);
    port.subPortCount = stringToNumber<std::uint8_t>(required(config, prefix + "SubportCount"), context);
    if (port.id > kLastPortId) {
        throw std::invalid_argument(context + "Invalid port id.");
    }
    if (port.subPortCount > kMaxSubPorts) {
        throw std::invalid_argument(context + "Invalid sub-port count.");
    }
    if (port.direction != TopologyDirection::INTERNAL) {
        port.linkSpeed = stringToNumber<std::uint16_t>(required(config, prefix + "LinkSpeed"), context);
        port.enabled = stringToNumber<std::uint8_t>(required(config, prefix + "Enabled"), context) != 0;
    }
    return port;
}

std::vector<PortSettings> parsePorts(const IArgumentElement& config, const std::string& context) {
    std::vector<PortSettings> ports;
    const auto nextPrefix = [&] { return cc::concat("Port", ports.size(), "_"); };
    while (!optional(config, nextPrefix() + "Name").empty()) {
        ports.push_back(parsePort(config, nextPrefix(), context));
    }
    return ports;
}

std::string parseMuxStreamName(const IArgumentElement& config, const std::string& name) {
    const std::string argument = "NetworkManagementHsBusMuxStreamName";
    std::string muxStreamName = optional(config, argument);
    if (muxStreamName.empty()) {
        throw std::invalid_argument(name + "'" + argument + "' not found or invalid.");
    }
    return muxStreamName;
}

}  // namespace

ServiceSettings ServiceSettings::parse(const std::string& name, const IArgumentElement& config) {
    const std::string context = "HsNetworkManagementServiceFactory::create(" + name + "): ";
    ServiceSettings settings;
    settings.role = stringToRole(optional(config, "Role", "Follower"), name);
    settings.privateRequirements = parsePrivateFids(config, context);
    settings.sharedRequirements = parseSharedFids(config, context);
    settings.ports = parsePorts(config, context);
    settings.multiPurposeFlags = stringToNumber<std::uint16_t>(required(config, "MultiPurposeFlags"), context);
    settings.muxStreamName = parseMuxStreamName(config, name);
    return settings;
}

}  // namespace cmb::hsnwm
