// Each pair of files in documents/ gives every row of a root class a value of its own, once by name and once by
// position. They pin the order of the rows, which is a stored format.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "datamodel/json.h"
#include "datamodel/v1/configuration_project.h"
#include "datamodel/v1/node.h"
#include "datamodel/v1/unit.h"
#include "tests/support/datamodel_reference/describe.h"

namespace dataModel {
namespace {

std::string document(const std::string& name) {
    std::ostringstream text;
    // A file that cannot be opened gives empty text, which the parser accepts as null, so only the
    // later comparisons can notice it.
    text << std::ifstream(DOCUMENTS_FOLDER "/" + name + ".json").rdbuf();
    return text.str();
}

void expectNoRowAtItsDefault(IObject& object) {
    unsigned index = 0;
    for (const Property& row : object) {
        // The index advances along with the iterator, so both have to use the same order of rows.
        // After the loop it points just past the last row, which must count as default.
        EXPECT_FALSE(object.isDefault(index++)) << row.getName();
        expectNoRowAtItsDefault(*row.asObject());
    }
    EXPECT_TRUE(object.isDefault(index));
}

template <typename Root>
void expectFaithful(const std::string& name) {
    SCOPED_TRACE(name);
    Property untyped = dynamicRoot();
    // The untyped tree keeps the names and the order of the document. Comparing it with the typed
    // object therefore finds a row that is missing, renamed or moved.
    ASSERT_TRUE(Json::parse(document(name + ".keyed"), untyped));
    const std::string expected = describe(untyped);

    Root keyed;
    Root positional;
    // A failed ASSERT leaves only this helper, so the remaining documents are still checked.
    ASSERT_TRUE(Json::deserialize(document(name + ".keyed"), keyed));
    ASSERT_TRUE(Json::deserialize(document(name + ".positional"), positional));
    EXPECT_EQ(describe(keyed), expected);
    EXPECT_EQ(describe(positional), expected);
    expectNoRowAtItsDefault(keyed);

    Root copy;
    // This property refers to copy itself, so the deep copy below fills that object.
    Property destination("", Property::Object(copy));
    Property::deepCopy(Property("", Property::Object(keyed)), destination);
    // Clearing the source must restore the initial values and leave the copy intact, which proves
    // that they share nothing.
    keyed.clear();
    Root fresh;
    EXPECT_EQ(describe(keyed), describe(fresh));
    EXPECT_EQ(describe(copy), expected);
}

TEST(Schema, KeyedAndPositionalDocumentsGiveEqualObjectsThatCopyAndClear) {
    expectFaithful<v1::ConfigurationProject>("configuration");
    expectFaithful<v1::ManifestProject>("manifest");
    expectFaithful<v1::Node>("node");
    expectFaithful<v1::Unit>("unit");
}

TEST(Schema, OnlyOptionalRowsReportTheirDefault) {
    v1::Occurrence occurrence;
    occurrence.MinTimeToReset = -0.0;
    std::string defaults;
    for (unsigned index = 0; index < 13; ++index) {
        defaults += occurrence.isDefault(index) ? 'd' : '-';
    }
    // A d marks a row that reports its default. Other rows give '-' even while they still hold
    // their initial value.
    EXPECT_EQ(defaults, "-----d-dddddd");
    EXPECT_TRUE(occurrence.IsInterface);
    EXPECT_EQ(v1::Unit().VariableIndex, 254);
}

TEST(Schema, TheIdIsTheKeyRowOrZero) {
    v1::ManifestEntry entry;
    v1::ComponentEntry component;
    EXPECT_TRUE(Json::deserialize("[1, 2]", entry));
    EXPECT_TRUE(Json::deserialize("[1, 2]", component));
    // The entry's key is its second row, so [1, 2] gives 2. A component has no key row and gives
    // 0, whatever its values are.
    EXPECT_EQ(entry.getId(), 2);
    EXPECT_EQ(component.getId(), 0);
}

}  // namespace
}  // namespace dataModel
