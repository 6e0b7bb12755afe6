/*
 * Answers lookups, key reads and default tests for a typed object from its table of rows, passing
 * *this to the row's functions, which cast it back to the concrete struct.
 */
#include "datamodel/schema_object.h"

namespace dataModel {

bool SchemaObject::isDefault(unsigned index) const {
    if (index >= size()) {
        return true;
    }
    const Row& row = rows()[index];
    // A required row has no test and so never counts as default.
    return row.holdsDefault != nullptr && row.holdsDefault(*this);
}

unsigned SchemaObject::size() const {
    return static_cast<unsigned>(rows().size());
}

Property SchemaObject::operator[](unsigned index) {
    if (index >= size()) {
        return Property::invalid();
    }
    const Row& row = rows()[index];
    return row.bind(row.name, *this);
}

Property SchemaObject::operator[](const std::string& name) {
    for (const Row& row : rows()) {
        if (name == row.name) {
            return row.bind(row.name, *this);
        }
    }
    return Property::invalid();
}

long long SchemaObject::getId() const {
    // The first row with a key reader decides; a table without one gives 0.
    for (const Row& row : rows()) {
        if (row.readKey != nullptr) {
            return row.readKey(*this);
        }
    }
    return 0;
}

}  // namespace dataModel
