// Copying between trees. The source is read completely before the destination is touched, because the two may
// overlap: writing a parent frees its children, and writing a child grows the parent that is being read.
#include <type_traits>

#include "datamodel/generic_object.h"
#include "datamodel/property.h"

namespace dataModel {

class Property::Snapshot {
public:
    explicit Snapshot(const Property& source) : mName(source.getName()) {
        visit(source, [this](const auto& cell) { take(cell); });
    }

    void writeTo(Property& destination) const {
        std::visit([&destination](const auto& value) { write(value, destination); }, mValue);
    }

private:
    struct Children {
        bool isArray;
        std::vector<Snapshot> items;
    };

    template <typename Cell>
    void take(const Cell& cell) {
        if constexpr (std::is_constructible_v<decltype(mValue), Cell>) {
            mValue = cell;
        }
    }

    void take(const Object& object) {
        Children children{object->isArray(), {}};
        for (const Property& child : object) {
            children.items.emplace_back(child);
        }
        mValue = std::move(children);
    }

    static void write(Undefined_t, Property& destination) { destination.setUndefined(); }
    static void write(bool value, Property& destination) { destination.setBoolean(value); }
    static void write(long long value, Property& destination) { destination.setInteger(value); }
    static void write(double value, Property& destination) { destination.setNumber(value); }
    static void write(const std::string& value, Property& destination) { destination.setString(value); }

    static void write(const Children& children, Property& destination) {
        if (destination.target().mDynamic) {
            destination.target().changeType(PropertyType::Object);
        }
        IObject& object = *destination.asObject();
        unsigned next = object.size();
        for (const Snapshot& child : children.items) {
            if (children.isArray && object.isIdMap()) {
                object.create_new_element([&child](Property& element) { child.writeTo(element); });
            } else {
                Property slot = children.isArray ? object[next++] : object[child.mName];
                child.writeTo(slot);
            }
        }
    }

    std::string mName;
    std::variant<Undefined_t, bool, long long, double, std::string, Children> mValue;
};

bool Property::sharesStorageWith(const Property& other) const {
    const auto storage = []<typename Cell>(const Cell& cell) -> const void* {
        if constexpr (std::is_same_v<Cell, Object>) {
            return cell->data();
        } else {
            return &cell;
        }
    };
    return visit(*this, storage) == visit(other, storage);
}

void Property::deepCopy(const Property& source, Property& destination) {
    if (!source.sharesStorageWith(destination)) {
        Snapshot(source).writeTo(destination);
    }
}

void Property::setObject(const Object& object) {
    const Property source("", object);
    if (sharesStorageWith(source)) {
        return;
    }
    const Snapshot snapshot(source);
    if (auto* untyped = dynamic_cast<GenericObject*>(&*asObject())) {
        untyped->clear();
    }
    snapshot.writeTo(*this);
}

}  // namespace dataModel
