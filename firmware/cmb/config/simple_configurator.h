// Configuration elements that hold their own values, as they come from a configuration document.
#pragma once

#include <utility>
#include <vector>

#include "cmb/config/elements.h"

namespace cmb::config {
namespace SimpleConfigurator {

class StringElement final : public IStringElement {
public:
    StringElement(std::string name, std::string value) : mName(std::move(name)), mValue(std::move(value)) {}

    std::string getName() const override { return mName; }
    std::string getValue() const override { return mValue; }

private:
    std::string mName;
    std::string mValue;
};

template <typename Interface>
class BasicArgumentElement : public Interface {
public:
    BasicArgumentElement() = default;
    BasicArgumentElement(std::string name, std::uint32_t id, std::string type, std::vector<StringElement> arguments)
        : mName(std::move(name)), mId(id), mType(std::move(type)), mArguments(std::move(arguments)) {}

    std::string getName() const override { return mName; }
    std::uint32_t getId() const override { return mId; }
    std::string getType() const override { return mType; }
    ElementRange<IStringElement> getArguments() const override { return mArguments; }

private:
    std::string mName;
    std::uint32_t mId = 0;
    std::string mType;
    std::vector<StringElement> mArguments;
};

using ArgumentElement = BasicArgumentElement<IArgumentElement>;

}  // namespace SimpleConfigurator

using FactoryArgument = SimpleConfigurator::StringElement;

class FactoryPort final : public IPortElement {
public:
    FactoryPort(std::string name, std::uint32_t id, std::uint8_t flag) : mName(std::move(name)), mId(id), mFlag(flag) {}

    std::string getName() const override { return mName; }
    std::uint32_t getId() const override { return mId; }
    std::uint8_t getFlag() const override { return mFlag; }

private:
    std::string mName;
    std::uint32_t mId;
    std::uint8_t mFlag;
};

class FactoryConfig final : public SimpleConfigurator::BasicArgumentElement<IComponent> {
public:
    FactoryConfig(std::string name, std::uint32_t id, std::string type, std::vector<FactoryArgument> arguments,
                  std::vector<FactoryPort> firstPorts = {}, std::vector<FactoryPort> secondPorts = {})
        : BasicArgumentElement(std::move(name), id, std::move(type), std::move(arguments)),
          mFirstPorts(std::move(firstPorts)),
          mSecondPorts(std::move(secondPorts)) {}

    ElementRange<IPortElement> getFirstPorts() const override { return mFirstPorts; }
    ElementRange<IPortElement> getSecondPorts() const override { return mSecondPorts; }

private:
    std::vector<FactoryPort> mFirstPorts;
    std::vector<FactoryPort> mSecondPorts;
};

}  // namespace cmb::config
