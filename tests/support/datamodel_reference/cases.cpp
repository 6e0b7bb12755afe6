/*
 * Runs the tables of cases through the type converter and the JSON parser and returns a line for
 * each mismatch, so an empty string means that all agree. A conversion wraps source and
 * destination in an Element, which hands the converter the kind of address its type needs and then
 * gives back the bytes to compare. JSON trees are compared as text from describe(), where a wrong
 * type shows as well as a wrong value.
 */
#include "tests/support/datamodel_reference/cases.h"

#include "cc/text.h"
#include "datamodel/json.h"
#include "datamodel/typeconversion/type_converter.h"
#include "tests/support/datamodel_reference/describe.h"

namespace reference {
namespace {

using typeConversion::Type;

// An element of any type. Fixed-size ones lie in a buffer of exactly their size, so an overrun is seen.
struct Element {
    Element(Type elementType, const std::string& value)
        : type(elementType), text(value), bytes(value.begin(), value.end()) {}

    // A STRING is passed as the std::string object and ANY as the byte vector itself, since both
    // can be resized. Other types are passed as a pointer to their first byte.
    void* address() {
        if (type == Type::STRING) {
            return &text;
        }
        return type == Type::ANY ? static_cast<void*>(&bytes) : bytes.data();
    }

    std::string value() const { return type == Type::STRING ? text : std::string(cc::asText(bytes)); }

    Type type;
    std::string text;
    cc::Bytes bytes;
};

std::string hex(const std::string& value) {
    return cc::toHex(cc::asBytes(value));
}

}  // namespace

std::string conversionMismatches() {
    std::string report;
    for (const ConversionCase& test : kConversionCases) {
        Element source(Type{test.from}, test.source.str());
        const bool growable = Type{test.to} == Type::STRING || Type{test.to} == Type::ANY;
        // A growable destination starts with three '?' that a conversion has to replace. A fixed
        // one gets exactly the expected size, and bytes left unwritten show up as '?'.
        Element destination(Type{test.to}, std::string(growable ? 3 : test.expected.size, '?'));
        const auto result = static_cast<unsigned>(typeConversion::typeConverter().convert(
            source.type, source.address(), destination.type, destination.address(), 0, 1));
        if (result != test.result || destination.value() != test.expected.str()) {
            report += cc::format("type %u, %s to type %u: got %s with code %u, expected %s with code %u\n", test.from,
                                 hex(source.value()).c_str(), test.to, hex(destination.value()).c_str(), result,
                                 hex(test.expected.str()).c_str(), test.result);
        }
    }
    return report;
}

std::string jsonMismatches() {
    std::string report;
    for (const JsonCase& test : kJsonCases) {
        dataModel::Property root = dataModel::dynamicRoot();
        if (!dataModel::Json::parse(test.text.str(), root) || describe(root) != test.expected.str()) {
            report += test.text.str() + " was read as " + describe(root) + "\n";
        }
    }
    return report;
}

}  // namespace reference
