#include "tovra/fallback/configuration.h"

#include <gtest/gtest.h>

#include "cmb/config/factory.h"

namespace tovra {
namespace {

TEST(FallbackConfiguration, TakesTheNetworkServiceWithTheHighestId) {
    const std::array elements{readHsBusConfiguration(R"({"Metadata": [], "Services": [
        {"Id": 7, "Type": "HsNetworkManagementService", "Arguments": [{"Name": "Role", "Value": "Master"}]},
        {"Id": 9, "Type": "Other"},
        {"Id": 3, "Type": "HsNetworkManagementService"}]})")};
    const auto& found = TryGetConfig(elements, kNetworkManagementService, kNetworkManagementService);
    EXPECT_EQ(cmb::config::BaseFactory::GetArgument<std::string>(found, "Role"), "Master");
    EXPECT_EQ(TryGetConfig(elements, kNetworkManagementService, "another name").getType(), "");
    EXPECT_THROW(readHsBusConfiguration(R"({"Metadata": []})"), std::runtime_error);
}

TEST(FallbackConfiguration, RefusesADocumentReadOnlyInPart) {
    EXPECT_THROW(readHsBusConfiguration(R"({"Metadata": [], "Services": [
        {"Id": 7, "Type": "HsNetworkManagementService", "Arguments": [{"Name": "Role", "Value": "Master"}, {"Name")"),
                 std::runtime_error);
}

}  // namespace
}  // namespace tovra
