// Views that let a std::vector or an id map of a typed object be used as an IObject. They do not own the container.
#pragma once

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "datamodel/object.h"
#include "datamodel/text_conversion.h"

namespace dataModel {

// Elements in the order of their key, which is their getId(). Equal keys keep the order of their insertion.
template <typename T>
using IdMap = std::multimap<long long, T>;

// The property through which a field of any supported type is read and written.
template <typename Field>
Property bindField(std::string name, Field& field) {
    if constexpr (std::is_constructible_v<Property::Object, Field&>) {
        return {std::move(name), Property::Object(field)};
    } else {
        return {std::move(name), &field};
    }
}

// Walks a container, and names each element by its position.
template <typename ContainerIterator>
class TypeErasedIterator final : public ClonableIterator<TypeErasedIterator<ContainerIterator>, Property> {
public:
    explicit TypeErasedIterator(ContainerIterator element) : mElement(element) {}

    Property operator_star() const override {
        if constexpr (requires { mElement->second; }) {
            return bindField(std::to_string(mPosition), mElement->second);
        } else {
            return bindField(std::to_string(mPosition), *mElement);
        }
    }

    void increment() override {
        ++mElement;
        ++mPosition;
    }

    bool samePosition(const TypeErasedIterator& other) const { return mElement == other.mElement; }

private:
    ContainerIterator mElement;
    unsigned mPosition = 0;
};

template <typename Container>
class ContainerWrapper : public IObject {
public:
    explicit ContainerWrapper(Container& container) : mContainer(container) {}

    void clear() final { mContainer.clear(); }
    // Not the first element: an array must not be taken for its element 0, nor two empty ones for each other.
    const void* data() const final { return &mContainer; }
    unsigned size() const final { return static_cast<unsigned>(mContainer.size()); }
    bool isArray() const final { return true; }
    PropertyIterator begin() final { return PropertyIterator(TypeErasedIterator(mContainer.begin())); }
    PropertyIterator end() final { return PropertyIterator(TypeErasedIterator(mContainer.end())); }

    using IObject::operator[];
    Property operator[](const std::string& name) final {
        return isIndex(name) ? (*this)[toIndex(name)] : Property::invalid();
    }

protected:
    Container& container() { return mContainer; }

private:
    Container& mContainer;
};

template <typename T>
class __ArrayWrapper final : public ContainerWrapper<std::vector<T>> {
public:
    using ContainerWrapper<std::vector<T>>::ContainerWrapper;
    using ContainerWrapper<std::vector<T>>::operator[];

    // An index equal to the size appends a default element.
    Property operator[](unsigned index) override {
        std::vector<T>& array = this->container();
        if (index > array.size()) {
            return Property::invalid();
        }
        return bindField(std::to_string(index), index < array.size() ? array[index] : array.emplace_back());
    }
};

template <typename T>
class __IdMapWrapper final : public ContainerWrapper<IdMap<T>> {
public:
    using ContainerWrapper<IdMap<T>>::ContainerWrapper;
    using ContainerWrapper<IdMap<T>>::operator[];

    bool isIdMap() const override { return true; }

    // The first element under `key`; a default element is inserted when there is none.
    Property operator[](unsigned key) override {
        IdMap<T>& map = this->container();
        auto element = map.lower_bound(key);
        if (element == map.end() || element->first != key) {
            element = map.emplace(key, T());
        }
        return bindField(std::to_string(key), element->second);
    }

    Property create_new_element(const std::function<void(Property&)>& fill) override {
        // The key is known only after filling, and the element must not move: it is built in a node of its own.
        IdMap<T> nursery;
        auto node = nursery.extract(nursery.emplace());
        Property element = bindField("0", node.mapped());
        fill(element);
        node.key() = element.getId();
        this->container().insert(std::move(node));
        return element;
    }
};

template <typename T>
Property::Object::Object(std::vector<T>& array) : mObject(std::make_shared<__ArrayWrapper<T>>(array)) {}

template <typename T>
Property::Object::Object(IdMap<T>& idMap) : mObject(std::make_shared<__IdMapWrapper<T>>(idMap)) {}

}  // namespace dataModel
