// A tree as one line of text in which every value shows its type: {a:[1,2.0,'x',true,null]}.
#pragma once

#include <string>

#include "datamodel/object.h"

namespace dataModel {

inline Property dynamicRoot() {
    return {"", PropertyType::Undefined, true};
}

// The two overloads call each other, so this one has to be declared before the one for objects.
inline std::string describe(const Property& property);

inline std::string describe(IObject& object) {
    std::string items;
    for (const Property& child : object) {
        // Array elements leave out their names: a = 1 and b = [2, 3] become {a:1,b:[2,3]}.
        items += (items.empty() ? "" : ",") + (object.isArray() ? "" : child.getName() + ':') + describe(child);
    }
    return object.isArray() ? '[' + items + ']' : '{' + items + '}';
}

inline std::string describe(const Property& property) {
    switch (property.getType()) {
        case PropertyType::Undefined: return "null";
        // The quotes tell the string 'null' from an undefined value, and '1' from the number 1.
        case PropertyType::String: return '\'' + property.toString() + '\'';
        case PropertyType::Object: return describe(*property.asObject());
        default: return property.toString();
    }
}

}  // namespace dataModel
