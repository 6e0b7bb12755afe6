#include "datamodel/generic_object.h"

namespace dataModel {

bool GenericObject::isArray() const {
    return !mProperties.empty() && mProperties.front().getName() == "0";
}

Property GenericObject::operator[](unsigned index) {
    if (index < size()) {
        return Property::referenceTo(mProperties[index]);
    }
    return index == size() ? append(std::to_string(index)) : Property::invalid();
}

Property GenericObject::operator[](const std::string& name) {
    for (Property& property : mProperties) {
        if (property.getName() == name) {
            return Property::referenceTo(property);
        }
    }
    return append(name);
}

Property GenericObject::append(const std::string& name) {
    return Property::referenceTo(mProperties.emplace_back(name, PropertyType::Undefined, true));
}

}  // namespace dataModel
