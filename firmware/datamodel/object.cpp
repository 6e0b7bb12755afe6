/*
 * Supplies the default iteration by index and the Property::Object handle, whose constructors here
 * leave a non-null pointer, so that its methods forward without a check.
 */
#include "datamodel/object.h"

#include <utility>

namespace dataModel {
namespace {

IObject& emptyObject() {
    static EmptyObject object;
    return object;
}

}  // namespace

PropertyIterator IObject::begin() {
    return PropertyIterator(TypeErasedObjectIterator(*this, 0));
}

// The size is read at this call, so a loop that keeps this end does not reach elements appended
// later.
PropertyIterator IObject::end() {
    return PropertyIterator(TypeErasedObjectIterator(*this, size()));
}

Property IObject::create_new_element(const std::function<void(Property&)>&) {
    return Property::invalid();
}

Property::Object::Object() : Object(emptyObject()) {}

// A null pointer is replaced by the view of the shared empty object.
Property::Object::Object(std::shared_ptr<IObject> owned) : mObject(owned ? std::move(owned) : Object().mObject) {}

// Aliasing an empty pointer gives a view without a control block, and so without an allocation.
Property::Object::Object(IObject& object) : mObject(std::shared_ptr<IObject>(), &object) {}

PropertyIterator Property::Object::begin() const {
    return mObject->begin();
}

PropertyIterator Property::Object::end() const {
    return mObject->end();
}

Property Property::Object::create_new_element(const std::function<void(Property&)>& fill) const {
    return mObject->create_new_element(fill);
}

}  // namespace dataModel
