/*
 * Reads, converts and writes the variant behind a Property. Getters and setters first follow
 * references to their end through target(), and visit() also looks through a field pointer, so the
 * code for a cell sees a plain value. The scalar setters meet in set(), which lets a dynamic
 * property change kind before assign() converts the value to the kind of the cell. toString() uses
 * the same conversions, with a string as the cell.
 */
#include "datamodel/property.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "datamodel/generic_object.h"
#include "datamodel/number_text.h"
#include "datamodel/text_conversion.h"

namespace dataModel {
namespace {

template <typename T>
constexpr PropertyType kTypeOf = PropertyType::Undefined;
template <>
constexpr PropertyType kTypeOf<bool> = PropertyType::Boolean;
template <>
constexpr PropertyType kTypeOf<long long> = PropertyType::Integer;
template <>
constexpr PropertyType kTypeOf<double> = PropertyType::Number;
template <>
constexpr PropertyType kTypeOf<std::string> = PropertyType::String;
template <>
constexpr PropertyType kTypeOf<Property::Object> = PropertyType::Object;

template <typename T>
constexpr bool kIsScalar = kTypeOf<T> != PropertyType::Undefined&& kTypeOf<T> != PropertyType::Object;

long long truncate(double value) {
    using Limits = std::numeric_limits<long long>;
    constexpr double kFirstTooLarge = -static_cast<double>(Limits::min());
    if (std::isnan(value)) {
        return 0;
    }
    // 2 to the 63rd is exact as a double while the largest long long is not, hence the test with
    // >=. The cast below is undefined beyond the range, so 1e19 must stop here and gives the
    // maximum; -2.7 reaches the cast and gives -2.
    if (std::abs(value) >= kFirstTooLarge) {
        return value < 0 ? Limits::min() : Limits::max();
    }
    return static_cast<long long>(value);
}

// One overload for each pair of cell and incoming value that a cast does not serve.
template <typename Cell, typename Incoming>
void assign(Cell& cell, Incoming value) {
    cell = static_cast<Cell>(std::move(value));
}

void assign(long long& cell, double value) {
    cell = truncate(value);
}

void assign(std::string& cell, bool value) {
    cell = value ? "true" : "false";
}

void assign(std::string& cell, long long value) {
    cell = std::to_string(value);
}

void assign(std::string& cell, double value) {
    cell = numberToString(value);
}

void assign(bool& cell, const std::string& text) {
    cell = toBoolean(text);
}

void assign(long long& cell, const std::string& text) {
    cell = toInteger(text);
}

void assign(double& cell, const std::string& text) {
    cell = toNumber(text);
}

}  // namespace

Property::Property(std::string name, PropertyType type, bool dynamic) : mName(std::move(name)), mDynamic(dynamic) {
    changeType(type);
}

// mDynamic stays false for a bound property, so set() converts to the kind of the field instead of
// replacing the pointer.
Property::Property(std::string name, bool* field) : mName(std::move(name)), mValue(field) {}
Property::Property(std::string name, long long* field) : mName(std::move(name)), mValue(field) {}
Property::Property(std::string name, double* field) : mName(std::move(name)), mValue(field) {}
Property::Property(std::string name, std::string* field) : mName(std::move(name)), mValue(field) {}
Property::Property(std::string name, const Object& object) : mName(std::move(name)), mValue(object) {}

Property Property::referenceTo(Property& target) {
    Property reference("", PropertyType::Undefined, false);
    // Stores the end of the chain, so a reference made from another reference does not need that
    // one to stay alive.
    reference.mValue = &target.target();
    return reference;
}

Property Property::invalid() {
    return {"INVALID", PropertyType::Undefined, false};
}

const Property& Property::target() const {
    const Property* property = this;
    while (const auto* next = std::get_if<Property*>(&property->mValue)) {
        property = *next;
    }
    return *property;
}

Property& Property::target() {
    return const_cast<Property&>(std::as_const(*this).target());
}

const std::string& Property::getName() const {
    // A reference has an empty name of its own, so the name comes from its target.
    return target().mName;
}

PropertyType Property::getType() const {
    return visit(*this, []<typename Cell>(const Cell&) { return kTypeOf<Cell>; });
}

bool Property::isObject() const {
    return getType() == PropertyType::Object;
}

std::string Property::toString() const {
    std::string text = "<undefined>";
    visit(*this, [&text]<typename Cell>(const Cell& cell) {
        if constexpr (kIsScalar<Cell>) {
            assign(text, cell);
        }
    });
    return text;
}

const Property::Object& Property::asObject() const {
    static const Object kEmpty;
    // The result may lie inside the property, so it ends when the property changes kind.
    const auto* object = std::get_if<Object>(&target().mValue);
    return object != nullptr ? *object : kEmpty;
}

long long Property::getId() const {
    return asObject()->getId();
}

template <typename Scalar>
void Property::set(PropertyType type, Scalar value) {
    // The kind must change before the visit, which picks the cell type from what is held. Given
    // 2.5, a dynamic integer becomes a Number, while a long long field keeps its kind and stores
    // 2.
    if (target().mDynamic) {
        target().changeType(type);
    }
    visit(*this, [&]<typename Cell>(Cell& cell) {
        // Cells that hold an object or nothing ignore the value, which is how invalid() stays deaf
        // to writes.
        if constexpr (kIsScalar<Cell> && kIsScalar<Scalar>) {
            assign(cell, std::move(value));
        }
    });
}

void Property::setBoolean(bool value) {
    set(PropertyType::Boolean, value);
}

void Property::setInteger(long long value) {
    set(PropertyType::Integer, value);
}

void Property::setNumber(double value) {
    set(PropertyType::Number, value);
}

void Property::setString(std::string value) {
    set(PropertyType::String, std::move(value));
}

// Empties a dynamic property; a slot of a fixed kind keeps its value, since Undefined_t is no
// scalar.
void Property::setUndefined(std::nullptr_t) {
    set(PropertyType::Undefined, Undefined_t{});
}

void Property::changeType(PropertyType type) {
    // Returning on an equal kind preserves the value, including the contents of an object already
    // held. mDynamic is not consulted here; set() does that before it calls.
    if (std::holds_alternative<Property*>(mValue) || getType() == type) {
        return;
    }
    switch (type) {
        case PropertyType::Boolean: mValue = false; break;
        case PropertyType::Integer: mValue = 0LL; break;
        case PropertyType::Number: mValue = 0.0; break;
        case PropertyType::String: mValue = std::string(); break;
        case PropertyType::Object: mValue = Object(std::make_shared<GenericObject>()); break;
        default: mValue = Undefined_t{}; break;
    }
}

}  // namespace dataModel
