// The building blocks of a configuration: components and services with their arguments and ports, and the data elements
// that ports refer to.
#pragma once

#include "datamodel/schema_object.h"

namespace dataModel::v1 {

// Argument and Port are defined before Class because Class holds both in vectors. In each struct
// kRows follows the fields, since the initializer of a static member sees only the members
// declared above it.
struct Argument : Schema<Argument> {
    std::string Name;
    std::string Value;

    static constexpr Row kRows[] = {
        required<&Argument::Name>("Name"),
        optional<&Argument::Value>("Value"),
    };
};

// The element is named by number, not by pointer, so whoever needs its Type has to look it up by
// that Id.
struct Port : Schema<Port> {
    std::string Name;
    long long DataElementId = 0;
    bool IsFlexible = false;

    static constexpr Row kRows[] = {
        required<&Port::Name>("Name"),
        optional<&Port::DataElementId>("DataElementId"),
        optional<&Port::IsFlexible>("IsFlexible"),
    };
};

// One shape serves seven members of ConfigurationProject, among them Components, Services, Streams
// and Timers, so a row changed here changes the format of all seven.
struct Class : Schema<Class> {
    long long Id = 0;
    std::string Type;
    std::vector<Argument> Arguments;
    std::vector<Port> Inputs;
    std::vector<Port> Outputs;
    bool IsSystemGlobal = false;
    std::string Name;

    static constexpr Row kRows[] = {
        requiredKey<&Class::Id>("Id"),
        required<&Class::Type>("Type"),
        optional<&Class::Arguments>("Arguments"),
        optional<&Class::Inputs>("Inputs"),
        optional<&Class::Outputs>("Outputs"),
        optional<&Class::IsSystemGlobal>("IsSystemGlobal"),
        optional<&Class::Name>("Name"),
    };
};

// Id and Type are required just as in Class, but there is nothing nested here.
struct DataElement : Schema<DataElement> {
    long long Id = 0;
    std::string Type;
    bool IsSystemGlobal = false;
    std::string Name;

    static constexpr Row kRows[] = {
        requiredKey<&DataElement::Id>("Id"),
        required<&DataElement::Type>("Type"),
        optional<&DataElement::IsSystemGlobal>("IsSystemGlobal"),
        optional<&DataElement::Name>("Name"),
    };
};

}  // namespace dataModel::v1
