// The configuration of the fallback services, which is built into the image.
#pragma once

#include <string>

#include "cmb/config/simple_configurator.h"

namespace tovra {

using Configuration = cmb::config::ElementRange<cmb::config::IArgumentElement>;

constexpr const char* kNetworkManagementService = "HsNetworkManagementService";

// A configuration document in JSON.
extern const char* const kBuiltInConfiguration;

// The document's network-management service with the highest id, named after its type. Throws std::runtime_error if
// there is none.
cmb::config::SimpleConfigurator::ArgumentElement readHsBusConfiguration(const std::string& document);

// The first element with that type and name; an empty one if there is none.
const cmb::config::IArgumentElement& TryGetConfig(const Configuration& elements, const std::string& type,
                                                  const std::string& name);

}  // namespace tovra
