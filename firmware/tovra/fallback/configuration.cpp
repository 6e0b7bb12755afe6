#include "tovra/fallback/configuration.h"

#include <algorithm>
#include <stdexcept>

#include "datamodel/json.h"
#include "datamodel/v1/configuration_project.h"

namespace tovra {

using cmb::config::SimpleConfigurator::ArgumentElement;
using cmb::config::SimpleConfigurator::StringElement;

const char* const kBuiltInConfiguration = R"({
  "Metadata": [
    {
      "SchemaType": "Configuration",
      "SchemaSubtype": "Firmware",
      "Manifest": [
        {"Value": "1.15.0", "Code": 400080008, "Name": "Schema Version"},
        {"Value": "3.1.0", "Code": 400000012, "Name": "Power Interface Version"},
        {"Value": "1.0.0", "Code": 400080000, "Name": "Tovra Quarn Configuration Version"}
      ]
    }
  ],
  "Services": [
    {
      "Id": 561108725,
      "Type": "HsNetworkManagementService",
      "Arguments": [
        {"Name": "BoardType", "Value": "Corvalith"},
        {"Name": "Role", "Value": "PowerBusFollower"},
        {"Name": "NetworkManagementHsBusMuxStreamName", "Value": "NetworkManagementHsBusMuxStream"},
        {"Name": "PrivateFid0_Description", "Value": "Local Kermit FID",
         "$comment": "Received at low priority to bridge port."},
        {"Name": "PrivateFid0_FifoIndex", "Value": "7"},
        {"Name": "PrivateFid0_InputPorts", "Value": "0x00400000"},
        {"Name": "PrivateFid1_Description", "Value": "Path Delay Compensation private FID",
         "$comment": "Received at highest priority to bridge port."},
        {"Name": "PrivateFid1_FifoIndex", "Value": "0"},
        {"Name": "PrivateFid1_InputPorts", "Value": "0x00400000"},
        {"Name": "MultiPurposeFlags", "Value": "0x0003"},
        {"Name": "Port0_Name", "Value": "Bridge"},
        {"Name": "Port0_Direction", "Value": "INTERNAL"},
        {"Name": "Port0_SubportCount", "Value": "0"},
        {"Name": "Port0_PortId", "Value": "22", "$comment": "HSBUS_PORT_SW_BRIDGE"},
        {"Name": "Port1_Name", "Value": "UP"},
        {"Name": "Port1_Direction", "Value": "N"},
        {"Name": "Port1_SubportCount", "Value": "0"},
        {"Name": "Port1_PortId", "Value": "0"},
        {"Name": "Port1_LinkSpeed", "Value": "200"},
        {"Name": "Port1_Enabled", "Value": "1"}
      ],
      "Name": "HsNetworkManagementService_Quarn"
    }
  ]
})";

ArgumentElement readHsBusConfiguration(const std::string& document) {
    const char* const notFound = "HSBus configuration not found in firmwareconfig! unable to configure hsbus!";
    dataModel::v1::ConfigurationProject project;
    // A document read only in part may hold the service with some of its arguments: the bus is not set up from that.
    if (!dataModel::Json::deserialize(document, project)) {
        throw std::runtime_error(notFound);
    }
    const auto found = std::find_if(project.Services.rbegin(), project.Services.rend(),
                                    [](const auto& entry) { return entry.second.Type == kNetworkManagementService; });
    if (found == project.Services.rend()) {
        throw std::runtime_error(notFound);
    }
    const dataModel::v1::Class& service = found->second;
    std::vector<StringElement> arguments;
    for (const auto& argument : service.Arguments) {
        arguments.emplace_back(argument.Name, argument.Value);
    }
    return {service.Type, 0, service.Type, std::move(arguments)};
}

const cmb::config::IArgumentElement& TryGetConfig(const Configuration& elements, const std::string& type,
                                                  const std::string& name) {
    for (const auto& element : elements) {
        if (element.getType() == type && element.getName() == name) {
            return element;
        }
    }
    static const ArgumentElement kEmpty;
    return kEmpty;
}

}  // namespace tovra
