// The base of every factory, with the helpers that read a component's arguments.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace cmb::config {

class FactoryConfig;
class IArgumentElement;

class BaseFactory {
public:
    // The first argument of that name as text, as an unsigned integer or as std::chrono::milliseconds. A number is
    // decimal, and what follows its digits is ignored. Throws std::invalid_argument if it is missing or unreadable.
    template <typename T>
    static T GetArgument(const IArgumentElement& element, const std::string& argumentName) {
        if constexpr (std::same_as<T, std::string>) {
            return getText(element, argumentName);
        } else if constexpr (std::same_as<T, std::chrono::milliseconds>) {
            return T(GetArgument<std::uint32_t>(element, argumentName));
        } else {
            static_assert(std::unsigned_integral<T>);
            return static_cast<T>(getNumber(element, argumentName, std::numeric_limits<T>::max(), typeid(T)));
        }
    }

    // As `GetArgument`, but a missing argument gives false and leaves `value` alone.
    template <typename T>
    static bool TryGetArgument(const IArgumentElement& element, const std::string& argumentName, T& value) {
        if (!hasArgument(element, argumentName)) {
            return false;
        }
        value = GetArgument<T>(element, argumentName);
        return true;
    }

    // Groups neighbouring arguments such as "Port0_Name", "Port0_Id", "Port1_Name" (prefix "Port") by what precedes
    // the "_", and names them by what follows it.
    static std::vector<FactoryConfig> GetArgumentSubsets(const IArgumentElement& element, const std::string& prefix);

private:
    static bool hasArgument(const IArgumentElement& element, const std::string& argumentName);
    static std::string getText(const IArgumentElement& element, const std::string& argumentName);
    static std::uint64_t getNumber(const IArgumentElement& element, const std::string& argumentName,
                                   std::uint64_t maximum, const std::type_info& type);
};

template <typename Key, typename Product, typename... Args>
class IFactory : public BaseFactory {
public:
    virtual ~IFactory() = default;

    virtual Product create(Args... args) = 0;

    // Called when a registry takes the factory.
    virtual void onRegister(Key /*key*/) {}
};

}  // namespace cmb::config
