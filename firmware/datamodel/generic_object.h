// An untyped object or array: dynamic properties in the order of their insertion. An array is an object whose members
// are named "0", "1", and so on.
#pragma once

#include <vector>

#include "datamodel/object.h"

namespace dataModel {

class GenericObject final : public IObject {
public:
    void clear() override { mProperties.clear(); }
    unsigned size() const override { return static_cast<unsigned>(mProperties.size()); }
    bool isArray() const override;

    // An index equal to the size appends an element.
    Property operator[](unsigned index) override;
    // An unknown name appends a member.
    Property operator[](const std::string& name) override;

private:
    Property append(const std::string& name);

    std::vector<Property> mProperties;
};

}  // namespace dataModel
