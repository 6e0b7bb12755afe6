/*
 * Reads typed values out of the name and value pairs of a configured element. A lookup takes the
 * first argument with exactly that name and converts its text, and GetArgumentSubsets() splits
 * numbered arguments into smaller configurations that can be read in the same way. Missing or
 * unfit values throw with the names of the element and the argument.
 */
#include "cmb/config/factory.h"
#include "cmb/config/simple_configurator.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::config {
namespace {

using SimpleConfigurator::ArgumentElement;

TEST(Config, ReadsTheFirstArgumentOfAName) {
    const ArgumentElement element("Svc", 1, "T", {{"A", " 42"}, {"A", "7"}, {"B", "12abc"}, {"Big", "70000"}});
    EXPECT_EQ(BaseFactory::GetArgument<std::string>(element, "A"), " 42");
    // Conversion skips leading blanks and stops at the first character that is no digit: " 42"
    // gives 42 and "12abc" gives 12.
    EXPECT_EQ(BaseFactory::GetArgument<std::uint16_t>(element, "A"), 42);
    EXPECT_EQ(BaseFactory::GetArgument<std::uint16_t>(element, "B"), 12);
    EXPECT_EQ(BaseFactory::GetArgument<std::chrono::milliseconds>(element, "Big").count(), 70000);

    std::string value = "kept";
    // Names are case-sensitive, and a failed try leaves the caller's value as it was, so a default
    // can be set beforehand.
    EXPECT_FALSE(BaseFactory::TryGetArgument(element, "a", value));
    EXPECT_EQ(value, "kept");
    EXPECT_THAT([&] { BaseFactory::GetArgument<std::string>(element, "a"); },
                test::throwsText<std::invalid_argument>(R"("Svc" expects the "a" argument to be configured.)"));
}

TEST(Config, RefusesANumberThatTheTypeCannotHold) {
    // 70000 is above the 65535 that 16 bits hold, and -1 must be refused rather than wrap round to
    // 65535.
    for (const std::string text : {"70000", "-1", "abc", ""}) {
        const ArgumentElement element("Svc", 1, "T", {{"N", text}});
        EXPECT_THAT([&] { BaseFactory::GetArgument<std::uint16_t>(element, "N"); },
                    test::throwsText<std::invalid_argument>(
                        R"("Svc" expects the "N" argument to have a "unsigned short" value. (")" + text +
                        R"(" is not valid))"));
    }
}

TEST(Config, GroupsNeighbouringArgumentsByTheirKey) {
    const ArgumentElement element(
        "Svc", 1, "T", {{"Fid1_Name", "a"}, {"Other", "x"}, {"Fid1_In_Ports", "b"}, {"Fid10_Name", "c"}, {"Fid", "d"}});
    std::vector<std::string> groups;
    for (const FactoryConfig& group : BaseFactory::GetArgumentSubsets(element, "Fid")) {
        groups.push_back(group.getName());
        for (const IStringElement& argument : group.getArguments()) {
            groups.back() += " " + argument.getName() + "=" + argument.getValue();
        }
    }
    // "Other" lacks the prefix and is skipped without ending the Fid1 group, while Fid10 is a key
    // of its own. A name is what follows the first underscore, so In_Ports stays whole and a bare
    // "Fid" yields an empty name.
    EXPECT_THAT(groups, testing::ElementsAre("Svc::Fid Name=a In_Ports=b", "Svc::Fid Name=c", "Svc::Fid =d"));
    EXPECT_TRUE(BaseFactory::GetArgumentSubsets(element, "Port").empty());
}

}  // namespace
}  // namespace cmb::config
