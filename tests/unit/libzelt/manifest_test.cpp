/*
 * Feeds JSON documents to manifest::parse_manifest and checks what is kept from them, or which
 * message a refusal carries. Small builders splice members or long names into a document, so that
 * a case shows little more than what it is about. The accepting test parses several documents into
 * one object and inspects the sum at the end; the refusing test takes a new object for each case.
 * Limits are probed from both sides, the last accepted value in one test and the next one in
 * another.
 */
#include "libzelt/boot/manifest.h"

#include "tests/unit/libzelt/support.h"

namespace zelt {
namespace {

// The members go in as raw text, so they must be a comma-separated list with no comma at its end.
std::string with_component(const std::string& members) {
    return R"({"components": [{)" + members + "}]}";
}

// As a host could name a firmware file to make the board lay a deep tree of folders.
std::string deep_name(std::size_t folders) {
    // deep_name(2) gives "a/a/x.bin". The tests accept 16 folders and refuse 17.
    std::string name;
    for (std::size_t i = 0; i < folders; ++i) {
        name += "a/";
    }
    return name + "x.bin";
}

// Sixteen folders of 60 characters, and a file's name that makes the whole as long as asked.
std::string long_name(std::size_t length) {
    // The folders take 16 * 61 = 976 characters, so the length must be at least that, or the
    // unsigned subtraction below wraps. A length of 1015 leaves 39 characters for the file's name,
    // well within the limit for a single part, so the total alone decides.
    std::string name;
    for (std::size_t i = 0; i < 16; ++i) {
        name += std::string(60, 'a') + "/";
    }
    return name + std::string(length - name.size(), 'n');
}

TEST(Manifest, ReadsComponentsWithTheirDefaults) {
    manifest parsed("");
    parsed.parse_manifest(R"({"version": "1.2", "enckey": "k:1", "components": [
        {"name": "a/fw", "type": "bin", "size": 7, "csize": 5, "address": 4096, "phash": "p", "ehash": "e",
         "compression": "none", "encryption": "aes-cbc"}]})");
    // A version that is a number is passed over, and the text from the document before stays.
    parsed.parse_manifest(R"({"version": 5, "components": [{"name": "pl", "type": "bit", "phash": ""}]})");
    // An object in place of the list is no error and adds no component.
    parsed.parse_manifest(R"({"components": {}})");
    parsed.parse_manifest(with_component(R"("type": "data", "phash": "", "name": ")" + deep_name(16) + R"(")"));
    parsed.parse_manifest(with_component(R"("type": "data", "phash": "", "name": ")" + long_name(1015) + R"(")"));
    // Every character that the flash volume takes, and white space around the document.
    parsed.parse_manifest(" \r\n\t" + with_component(R"("type": "data", "phash": "", "name": "#$._/a-b c/0Z")") +
                          "\n ");
    parsed.parse_manifest(
        with_component(R"("type": "data", "phash": "", "name": "a/)" + std::string(255, 'n') + R"(")"));

    EXPECT_THAT(std::tie(parsed.name, parsed.version, parsed.enckey), testing::FieldsAre("1.2", "1.2", "k:1"));
    // The matchers follow the order in which the struct declares its fields. The second entry
    // shows the defaults: lzma, no encryption, zero for the numbers and an empty ehash.
    EXPECT_THAT(
        parsed.components,
        testing::ElementsAre(
            testing::FieldsAre(component_type::bin, comp_alg::none, enc_alg::aes_cbc, 4096, 7, "a/fw", "p", "e", 5),
            testing::FieldsAre(component_type::bit, comp_alg::lzma, enc_alg::none, 0, 0, "pl", "", "", 0),
            testing::Field(&manifest::component::name, deep_name(16)),
            testing::Field(&manifest::component::name, long_name(1015)),
            testing::Field(&manifest::component::name, "#$._/a-b c/0Z"),
            testing::Field(&manifest::component::name, "a/" + std::string(255, 'n'))));
}

TEST(Manifest, RefusesWhatIsOutsideTheFormat) {
    // Both prefixes end in a comma, so every case has to append a member. The first lacks a type,
    // the second a name.
    const std::string named = R"("name": "n", "phash": "p", )";
    const std::string typed = R"("type": "bin", "phash": "p", )";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "not a valid manifest: "},
        {"42", "not a valid manifest: 42"},
        {std::string(500000, '['), "not a valid manifest"},
        {R"({"components": [1]})", "not an object"},
        {with_component(named + R"("type": "BIN")"), "Unknown component type 'BIN'"},
        {with_component(named + R"("type": 1)"), "'type' as a string"},
        {with_component(named + R"("type": "bin", "compression": "zip")"), "invalid compression algorithm"},
        {with_component(named + R"("type": "bin", "encryption": "xor")"), "unsupported encryption algorithm 'xor'"},
        {with_component(named + R"("type": "bin", "size": 2147483648)"), "'size' as a 32-bit integer"},
        {with_component(typed + R"("size": 1)"), "'name' as a string"},
        {with_component(typed + R"("name": "../flash1/x")"), "invalid component name"},
        {with_component(typed + R"("name": "/dev/bootflash")"), "invalid component name"},
        {with_component(typed + R"("name": ")" + long_name(1016) + R"(")"), "of 1016 characters"},
        {with_component(typed + R"("name": ")" + deep_name(17) + R"(")"), "17 folders deep"},
        {with_component(typed + R"("name": ")" + deep_name(200) + R"(")"), "200 folders deep"},
        // One reading of the signed bytes: all of them, each member once.
        {R"({"components": [], "components": []})", "the member 'components' twice"},
        {with_component(typed + R"("name": "a", "name": "b")"), "the member 'name' twice"},
        {R"({"notes": [{"x": 1, "y": {}, "x": 2}]})", "the member 'x' twice"},
        {std::string("{}") + '\0' + R"({"components": 1})", "not a valid manifest: {}"},
        {"{} {}", "not a valid manifest"},
        {"\xEF\xBB\xBF{}", "not a valid manifest"},
        {"{\"version\": \"\xC3\"}", "not a valid manifest"},
        {R"({"version": "\ud800"})", "not a valid manifest"},
        // One spelling of a name, which the flash volume can open.
        {R"({"components": [{"name": "a", "type": "bin", "phash": ""}, {"name": "a", "type": "data", "phash": ""}]})",
         "names the component 'a' twice"},
        {with_component(typed + R"("name": "a//b.bin")"), "invalid component name 'a//b.bin'"},
        {with_component(typed + R"("name": "a/./b.bin")"), "invalid component name"},
        {with_component(typed + R"("name": "./b.bin")"), "invalid component name"},
        {with_component(typed + R"("name": "a/")"), "invalid component name"},
        {with_component(typed + R"("name": "")"), "invalid component name"},
        {with_component(typed + R"("name": "\u00e9.bin")"), "invalid component name '\\xc3\\xa9.bin'"},
        {with_component(typed + R"("name": "a\nb")"), "invalid component name 'a\\x0ab'"},
        {with_component(typed + R"("name": "a\\b")"), "invalid component name"},
        {with_component(typed + R"("name": "a/-b")"), "invalid component name"},
        {with_component(typed + R"("name": "a/ b")"), "invalid component name"},
        {with_component(typed + R"("name": "a:b")"), "invalid component name"},
        {with_component(typed + R"("name": "a/)" + std::string(256, 'n') + R"(")"), "invalid component name"},
    };
    for (const auto& entry : cases) {
        EXPECT_RAISES(manifest().parse_manifest(entry.first), entry.second) << entry.first;
    }
}

// The document and `arrays` arrays within it, after a string of brackets that do not count.
std::string nested(std::size_t arrays) {
    // The escaped quote does not end the string, so the brackets after it are still text and must
    // not be counted as nesting.
    return R"({"note": "\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "nest": )" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}";
}

TEST(Manifest, NestsAtMost32LevelsDeep) {
    // The enclosing object is a level of its own: 31 arrays make 32 levels, and 32 arrays make 33.
    manifest().parse_manifest(nested(31));
    EXPECT_RAISES(manifest().parse_manifest(nested(32)), "not a valid manifest");
}

TEST(Manifest, WritesHashesAsText) {
    // Empty input has a digest too. The text is the algorithm's name, a dash and the Base64 form
    // of 32 bytes, which is 44 characters with one '=' at the end.
    EXPECT_EQ(manifest::compute_hash({}), "SHA256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

}  // namespace
}  // namespace zelt
