#include "cmb/config/factory.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "cmb/config/simple_configurator.h"
#include "cmb/hostinfra/diagnostics.h"

namespace cmb::config {
namespace {

std::optional<std::string> findArgument(const IArgumentElement& element, const std::string& argumentName) {
    for (const IStringElement& argument : element.getArguments()) {
        if (argument.getName() == argumentName) {
            return argument.getValue();
        }
    }
    return std::nullopt;
}

// `expectation` follows the argument's quoted name and a blank.
[[noreturn]] void throwExpected(const IArgumentElement& element, const std::string& argumentName,
                                const std::string& expectation) {
    throw std::invalid_argument('"' + element.getName() + "\" expects the \"" + argumentName + "\" " + expectation);
}

std::optional<std::uint64_t> parseLeadingNumber(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::uint64_t number = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

bool BaseFactory::hasArgument(const IArgumentElement& element, const std::string& argumentName) {
    return findArgument(element, argumentName).has_value();
}

std::string BaseFactory::getText(const IArgumentElement& element, const std::string& argumentName) {
    auto text = findArgument(element, argumentName);
    if (!text) {
        throwExpected(element, argumentName, "argument to be configured.");
    }
    return std::move(*text);
}

std::uint64_t BaseFactory::getNumber(const IArgumentElement& element, const std::string& argumentName,
                                     std::uint64_t maximum, const std::type_info& type) {
    const std::string text = getText(element, argumentName);
    const auto number = parseLeadingNumber(text);
    if (!number || *number > maximum) {
        throwExpected(
            element, argumentName,
            "argument to have a \"" + hostinfra::typeName(type) + "\" value. (\"" + text + "\" is not valid)");
    }
    return *number;
}

std::vector<FactoryConfig> BaseFactory::GetArgumentSubsets(const IArgumentElement& element, const std::string& prefix) {
    std::vector<std::vector<FactoryArgument>> groups;
    std::string key;
    for (const IStringElement& argument : element.getArguments()) {
        const std::string name = argument.getName();
        if (!name.starts_with(prefix)) {
            continue;
        }
        if (groups.empty() || !name.starts_with(key)) {
            const std::size_t separator = name.find('_', prefix.size());
            key = separator == std::string::npos ? name : name.substr(0, separator + 1);
            groups.emplace_back();
        }
        groups.back().emplace_back(name.substr(key.size()), argument.getValue());
    }

    std::vector<FactoryConfig> subsets;
    for (auto& arguments : groups) {
        subsets.emplace_back(element.getName() + "::" + prefix, 0, element.getType(), std::move(arguments));
    }
    return subsets;
}

}  // namespace cmb::config
