// The one interface to every object and array of the model, typed or not. A lookup that finds nothing answers
// Property::invalid(), so callers write and read without testing for presence.
#pragma once

#include <functional>
#include <string>

#include "datamodel/property.h"

namespace dataModel {

class IObject {
public:
    virtual ~IObject() = default;

    // Every property back to its default.
    virtual void clear() = 0;
    // True for an optional property that holds its default, and for an index beyond the end.
    virtual bool isDefault(unsigned index) const { return index >= size(); }
    // Equal for two objects exactly when they are views of the same thing.
    virtual const void* data() const { return this; }
    virtual unsigned size() const = 0;

    virtual bool isArray() const { return false; }
    // An id map orders its elements by key, and gets new ones through create_new_element.
    virtual bool isIdMap() const { return false; }
    // A fixed object has a constant table of properties, and never grows.
    virtual bool isFixed() const { return false; }

    virtual PropertyIterator begin();
    virtual PropertyIterator end();

    virtual Property operator[](unsigned index) = 0;
    virtual Property operator[](const std::string& name) = 0;

    // The key under which an id map files this object.
    virtual long long getId() const { return 0; }
    // Makes an element, lets `fill` set it and files it under its key. Only id maps do; others do not call `fill`.
    virtual Property create_new_element(const std::function<void(Property&)>& fill);
};

// Stands in wherever a property holds no object, and swallows what is written to it.
class EmptyObject final : public IObject {
public:
    void clear() override {}
    unsigned size() const override { return 0; }
    bool isFixed() const override { return true; }
    Property operator[](unsigned) override { return Property::invalid(); }
    Property operator[](const std::string&) override { return Property::invalid(); }
};

// Walks an object by index.
class TypeErasedObjectIterator final : public ClonableIterator<TypeErasedObjectIterator, Property> {
public:
    TypeErasedObjectIterator(IObject& object, unsigned index) : mObject(&object), mIndex(index) {}

    Property operator_star() const override { return (*mObject)[mIndex]; }
    void increment() override { ++mIndex; }

    bool samePosition(const TypeErasedObjectIterator& other) const {
        return mObject == other.mObject && mIndex == other.mIndex;
    }

private:
    IObject* mObject;
    unsigned mIndex;
};

}  // namespace dataModel
