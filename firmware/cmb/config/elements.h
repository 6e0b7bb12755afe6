// The read-only view of a configured component: a name, an id, a type and named text arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/range/any_range.hpp>

namespace cmb::config {

// Any container of concrete elements, seen through their interface. It refers to the container and copies nothing.
template <typename Element>
using ElementRange = boost::any_range<const Element, boost::forward_traversal_tag, const Element&, std::ptrdiff_t,
                                      boost::any_iterator_buffer<64>>;

class IElement {
public:
    virtual ~IElement() = default;
    virtual std::string getName() const = 0;
};

class IStringElement : public IElement {
public:
    virtual std::string getValue() const = 0;
};

class IPortElement : public IElement {
public:
    virtual std::uint32_t getId() const = 0;
    virtual std::uint8_t getFlag() const = 0;
};

class ITypeElement : public IElement {
public:
    virtual std::uint32_t getId() const = 0;
    virtual std::string getType() const = 0;
};

class IArgumentElement : public ITypeElement {
public:
    virtual ElementRange<IStringElement> getArguments() const = 0;
};

class IComponent : public IArgumentElement {
public:
    virtual ElementRange<IPortElement> getFirstPorts() const = 0;
    virtual ElementRange<IPortElement> getSecondPorts() const = 0;
};

}  // namespace cmb::config
