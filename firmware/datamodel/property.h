// The value cell of the object model. A property either owns its value and takes the kind of whatever is assigned
// (dynamic), or stands for a slot of a fixed kind and converts what is assigned. No assignment fails for a bad value.
//
// Properties that lookups return are handles: they must not outlive their object, nor be kept across an append to the
// container that they point into. Nothing here locks; one task uses a tree at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "datamodel/iterator.h"

namespace dataModel {

class IObject;
class Property;

using PropertyIterator = IteratorHandle<Property>;

enum class PropertyType { Undefined, Boolean, Integer, Number, String, Object };

class Property {
public:
    struct Undefined_t {};

    // A shared handle on an object or array. It is never null.
    class Object {
    public:
        // The shared EmptyObject.
        Object();
        explicit Object(std::shared_ptr<IObject> owned);
        // A view of an object that lives elsewhere.
        explicit Object(IObject& object);
        // Views of a typed container, defined in container_wrappers.h.
        template <typename T>
        explicit Object(std::vector<T>& array);
        template <typename T>
        explicit Object(std::multimap<long long, T>& idMap);

        IObject& operator*() const { return *mObject; }
        IObject* operator->() const { return mObject.get(); }

        // Index order; for an id map, key order.
        PropertyIterator begin() const;
        PropertyIterator end() const;

        Property create_new_element(const std::function<void(Property&)>& fill) const;

    private:
        std::shared_ptr<IObject> mObject;
    };

    // Holds the default value of `type`.
    Property(std::string name, PropertyType type, bool dynamic);

    // Bound to a field: writes, also through copies, go to the field.
    Property(std::string name, bool* field);
    Property(std::string name, long long* field);
    Property(std::string name, double* field);
    Property(std::string name, std::string* field);
    Property(std::string name, const Object& object);

    // Every operation on the result acts on `target`.
    static Property referenceTo(Property& target);

    // The answer to a lookup that finds nothing: named "INVALID", without a value, and deaf to every write.
    static Property invalid();

    const std::string& getName() const;
    PropertyType getType() const;
    bool isObject() const;
    // "<undefined>" for an object or no value.
    std::string toString() const;
    // The EmptyObject when no object is held.
    const Object& asObject() const;
    // The key of the held object, or 0.
    long long getId() const;

    void setBoolean(bool value);
    void setInteger(long long value);
    // Into an integer the value is truncated and saturated; NaN gives 0.
    void setNumber(double value);
    void setString(std::string value);
    void setUndefined(std::nullptr_t = nullptr);
    // Copies the contents of `object`, replacing those of an untyped object and adding to those of a typed one.
    void setObject(const Object& object);

    // Replaces the value by the default of `type`, unless it has that type already or this is a reference.
    void changeType(PropertyType type);

    // Copies members by name and appends array elements. Either side may be a part of the other.
    static void deepCopy(const Property& source, Property& destination);

private:
    class Snapshot;

    using Value = std::variant<bool, bool*, long long, long long*, double, double*, std::string, std::string*, Object,
                               Property*, Undefined_t>;

    const Property& target() const;
    Property& target();
    bool sharesStorageWith(const Property& other) const;

    template <typename Scalar>
    void set(PropertyType type, Scalar value);

    // Calls `visitor` with the value behind references and bindings.
    template <typename Self, typename Visitor>
    static auto visit(Self& self, Visitor visitor) {
        return std::visit(
            [&visitor]<typename Held>(Held& held) {
                if constexpr (std::is_pointer_v<Held>) {
                    return visitor(*held);
                } else {
                    return visitor(held);
                }
            },
            self.target().mValue);
    }

    std::string mName;
    bool mDynamic = false;
    Value mValue = Undefined_t{};
};

}  // namespace dataModel
