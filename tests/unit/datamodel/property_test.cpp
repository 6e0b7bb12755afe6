/*
 * Checks Property, the handle through which values are read and written. A bound cell writes to a
 * variable of fixed type and converts, while a dynamic cell takes on the type of what it is given.
 * The later tests cover copying, above all when source and destination share parts of one tree.
 * The helpers build trees from JSON text and compare them through describe().
 */
#include "datamodel/property.h"

#include <gtest/gtest.h>

#include <cmath>

#include "datamodel/json.h"
#include "datamodel/v1/configuration_project.h"
#include "tests/support/datamodel_reference/describe.h"

namespace dataModel {
namespace {

Property tree(const std::string& text) {
    Property root = dynamicRoot();
    EXPECT_TRUE(Json::parse(text, root));
    return root;
}

Property child(const Property& parent, const std::string& name) {
    return (*parent.asObject())[name];
}

// What a truth value, an integer, a number and a text field hold after the same assignment.
template <typename Argument, typename Value>
std::string boundCellsAfter(void (Property::*set)(Argument), Value value) {
    // None of the start values equals a result of the conversions below, except for the truth
    // value, so a cell that was left alone shows up as 99 or "old".
    bool truth = true;
    long long integer = 99;
    double number = 99;
    std::string text = "old";
    std::string result;
    for (Property cell : {Property("", &truth), Property("", &integer), Property("", &number), Property("", &text)}) {
        (cell.*set)(value);
        result += describe(cell) + ' ';
    }
    return result;
}

TEST(Property, BoundCellsConvertWhatIsAssigned) {
    EXPECT_EQ(boundCellsAfter(&Property::setBoolean, false), "false 0 0.0 'false' ");
    EXPECT_EQ(boundCellsAfter(&Property::setInteger, -42), "true -42 -42.0 '-42' ");
    // Numbers are cut towards zero. Beyond the integer range they are clamped, and NaN becomes 0.
    EXPECT_EQ(boundCellsAfter(&Property::setNumber, -3.9), "true -3 -3.9 '-3.9' ");
    EXPECT_EQ(boundCellsAfter(&Property::setNumber, NAN), "true 0 nan 'nan' ");
    EXPECT_EQ(boundCellsAfter(&Property::setNumber, 1e300), "true 9223372036854775807 1e300 '1e300' ");
    EXPECT_EQ(boundCellsAfter(&Property::setNumber, -INFINITY), "true -9223372036854775808 -inf '-inf' ");
    // Text is read up to the first character that does not fit. Unlike numbers, text beyond the
    // integer range gives 0 and is not clamped.
    EXPECT_EQ(boundCellsAfter(&Property::setString, " 12abc"), "true 12 12.0 ' 12abc' ");
    EXPECT_EQ(boundCellsAfter(&Property::setString, "0.0"), "false 0 0.0 '0.0' ");
    EXPECT_EQ(boundCellsAfter(&Property::setString, "False"), "true 0 0.0 'False' ");
    EXPECT_EQ(boundCellsAfter(&Property::setString, "1e999"), "true 1 0.0 '1e999' ");
    EXPECT_EQ(boundCellsAfter(&Property::setString, "10000000000000000000"), "true 0 1e19 '10000000000000000000' ");
    // Bound cells ignore undefined values and objects, since their type cannot hold them.
    EXPECT_EQ(boundCellsAfter(&Property::setUndefined, nullptr), "true 99 99.0 'old' ");
    EXPECT_EQ(boundCellsAfter(&Property::setObject, tree("[1]").asObject()), "true 99 99.0 'old' ");
}

TEST(Property, DynamicCellsTakeTheKindOfWhatIsAssignedAlsoThroughReferences) {
    const Property root = tree("{a:[1]}");
    Property reference = child(root, "a");
    EXPECT_EQ(reference.toString(), "<undefined>");
    reference.setInteger(5);
    // The change of type has no effect here: the cell still shows 5, not '5'.
    reference.changeType(PropertyType::String);
    EXPECT_EQ(describe(root), "{a:5}");
    reference.setObject(tree("{b:true}").asObject());
    // setObject replaces the old members, whereas deepCopy merges them.
    reference.setObject(tree("{c:2.5}").asObject());
    EXPECT_EQ(describe(root), "{a:{c:2.5}}");
}

TEST(Property, InvalidDropsEveryWrite) {
    Property invalid = Property::invalid();
    invalid.setInteger(1);
    Property::deepCopy(tree("{a:[1]}"), invalid);
    EXPECT_EQ(invalid.getName(), "INVALID");
    EXPECT_EQ(describe(invalid), "null");
    // Even an invalid property yields an object, so chained access does not meet a null pointer.
    EXPECT_EQ(describe(*invalid.asObject()), "{}");
}

TEST(Property, DeepCopyAppendsElementsAndMergesMembers) {
    Property destination = tree("{list:[1,2],kept:1,changed:[0]}");
    Property::deepCopy(tree("{list:[3,[4]],changed:null,added:\"x\"}"), destination);
    EXPECT_EQ(describe(destination), "{list:[1,2,3,[4]],kept:1,changed:null,added:'x'}");
}

TEST(Property, CopiesBetweenOverlappingTreesSeeTheSourceAsItWas) {
    const auto after = [](const auto& change) {
        // The text is too long for the string's inline buffer and lies on the heap, so a copy that
        // reads it after the old tree is released is more likely to be noticed.
        Property root = tree("{a:{b:\"a text too long to lie inline\"},list:[1]}");
        change(root);
        return describe(root);
    };
    const std::string a = "{b:'a text too long to lie inline'}";
    EXPECT_EQ(after([](Property& root) { root.setObject(root.asObject()); }), "{a:" + a + ",list:[1]}");
    // Copying a tree onto itself must not append the list to itself and give [1,1].
    EXPECT_EQ(after([](Property& root) { Property::deepCopy(Property::referenceTo(root), root); }),
              "{a:" + a + ",list:[1]}");
    EXPECT_EQ(after([](Property& root) { root.setObject(child(root, "a").asObject()); }), a);
    EXPECT_EQ(after([](Property& root) { Property::deepCopy(child(child(root, "a"), "b"), root); }),
              "'a text too long to lie inline'");
    // The source contains its own destination. It has to be captured before the write, or the copy
    // would descend into what it has just added.
    EXPECT_EQ(after([](Property& root) {
                  Property descendant = child(child(root, "a"), "b");
                  Property::deepCopy(root, descendant);
              }),
              "{a:{b:{a:" + a + ",list:[1]}},list:[1]}");
}

TEST(Property, AnArrayIsTheSameStorageAsItselfOnly) {
    v1::ManifestProject project;
    ASSERT_TRUE(Json::deserialize("{Manifest:[{Code:7}]}", project));
    Property array = project["Manifest"];

    // Both properties are separate handles to one vector. Without recognising that, the copy would
    // append the element to its own array.
    Property::deepCopy(project["Manifest"], array);
    EXPECT_EQ(project.Manifest.size(), 1U);

    // The first element must not pass for the array that holds it, or copying between the two
    // would be skipped.
    EXPECT_NE(array.asObject()->data(), child(array, "0").asObject()->data());

    Property undefined = dynamicRoot();
    Property::deepCopy(project["Metadata"], undefined);
    EXPECT_EQ(describe(undefined), "{}");
}

TEST(TextConversion, AnIndexIsAPlainUnsigned32BitNumber) {
    for (const char* text : {"0", "7", "4294967295"}) {
        EXPECT_TRUE(isIndex(text)) << text;
    }
    // 4294967296 is the first value that no longer fits into 32 bits. Signs, blanks and leading
    // zeros are refused so that each index has one spelling.
    for (const char* text : {"", "00", "007", "-0", "+1", " 1", "12a", "4294967296", "12345678901"}) {
        EXPECT_FALSE(isIndex(text)) << text;
    }
}

}  // namespace
}  // namespace dataModel
