/*
 * Pins how the reader treats JSON, from valid documents to broken ones, and how the values land in
 * untyped trees and typed rows. parse() fills a dynamic tree, while deserialize() fills an object
 * whose rows decide what is converted or dropped. A false result means malformed text, yet
 * whatever was read up to that point is kept.
 */
#include "datamodel/json.h"

#include <gtest/gtest.h>

#include "datamodel/v1/configuration_project.h"
#include "tests/support/datamodel_reference/cases.h"
#include "tests/support/datamodel_reference/describe.h"

namespace dataModel {
namespace {

TEST(Json, ReadsValidDocumentsAsPythonDoes) {
    EXPECT_EQ(reference::jsonMismatches(), "");
}

TEST(Json, KeepsWhatItCanReadOfLenientAndMalformedText) {
    // Some rules behind the cases: a repeated key appends to its array, and a later root value
    // merges with or replaces the first. An unquoted Order or VersionInfos is renamed to Code or
    // Manifest unless the object already has a member of the old name. Surrogates are encoded one
    // by one and never joined. Nesting ends at 16 levels, and a 17th is left as null.
    const struct {
        std::string text;
        bool wellFormed;
        std::string tree;
    } cases[] = {
        {"", true, "null"},
        {"{a 1; b_2=true}", true, "{a:1,b_2:true}"},
        {"[1 2} ]", true, "[1,2]"},
        {"{a:1}{b:2}", true, "{a:1,b:2}"},
        {"{a:[1],a:[2],b}", true, "{a:[1,2]}"},
        {"[1] 7", true, "7"},
        {"[-,5-3,+7,abc,True,inf,99999999999999999999]", true, "[0,5,7.0,0.0,0.0,inf,0]"},
        {R"({Order:1,"Order":2,Order:3,VersionInfos:4})", true, "{Code:1,Order:3,Manifest:4}"},
        {R"("\q\ud83d\u0041\ude00")", true,
         "'q\xED\xA0\xBD"
         "A\xED\xB8\x80'"},
        {R"({"a":"\u12","b":"\u-123"})", true, "{a:'12',b:'-123'}"},
        {"{a:[1,2}", false, "{a:[1,2]}"},
        {"{1:2}", false, "{:2}"},
        {"{a:1,[2]}", false, "{a:[2]}"},
        {"{a", false, "{}"},
        {"\"open\\", false, "'open'"},
        {std::string(16, '[') + "1" + std::string(16, ']'), true, std::string(16, '[') + "1" + std::string(16, ']')},
        {"[7," + std::string(4000, '['), false, "[7," + std::string(15, '[') + "null" + std::string(16, ']')},
    };
    for (const auto& test : cases) {
        Property root = dynamicRoot();
        EXPECT_EQ(Json::parse(test.text, root), test.wellFormed) << test.text;
        EXPECT_EQ(describe(root), test.tree) << test.text;
    }
}

TEST(Json, ConvertsIntoTypedRowsAndDropsWhatHasNone) {
    v1::ManifestProject project;
    EXPECT_TRUE(Json::deserialize(R"({$schema: {a: [1]}, "VersionInfos": [{}], VersionInfos: [
                                         {Value: 3, Order: "12", code: 1, Groups: [1.9, null], Name: {a: 1}},
                                         ["v", 1e300, 5, "n", "surplus"]]})",
                                  project));
    // Quoted "VersionInfos" is not renamed and so finds no row. 1.9 is cut to 1, 1e300 is clamped,
    // and the scalar 5 cannot fill the Groups array.
    EXPECT_EQ(describe(project),
              "{Metadata:[],Manifest:[{Value:'3',Code:12,Groups:[1,0],Name:''},"
              "{Value:'v',Code:9223372036854775807,Groups:[],Name:'n'}]}");

    v1::ComponentEntry entry;
    EXPECT_TRUE(Json::deserialize("{Order: 4}", entry));
    EXPECT_EQ(entry.Order, 4);
}

TEST(Json, FilesIdMapElementsByIdAndDropsScalarsAmongThem) {
    v1::ConfigurationProject project;
    EXPECT_TRUE(Json::deserialize(
        R"({Services: [{Id: 5, Type: "a"}, 1, "x", [3, "b"], {Id: 5, Type: "c"}, {Type: "d"}]})", project));
    std::string order;
    for (const auto& [id, service] : project.Services) {
        order += std::to_string(id) + service.Type;
    }
    // An element without an Id is filed under 0, and equal ids keep their order of arrival.
    EXPECT_EQ(order, "0d3b5a5c");
}

}  // namespace
}  // namespace dataModel
