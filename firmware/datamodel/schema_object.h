// What makes a plain struct a typed object: derive from Schema<Self>, and list the members in a table named kRows.
//
//     struct Argument : Schema<Argument> {
//         std::string Name;
//         std::string Value;
//
//         static constexpr Row kRows[] = {
//             required<&Argument::Name>("Name"),
//             optional<&Argument::Value>("Value"),
//         };
//     };
//
// Documents may give an object as an array of its values, so the order of the rows is a stored format: only append.
#pragma once

#include <span>

#include "datamodel/container_wrappers.h"

namespace dataModel {

struct Row {
    const char* name;
    Property (*bind)(const char* name, IObject& owner);
    // Null for a required row.
    bool (*holdsDefault)(const IObject& owner) = nullptr;
    // Null unless the row is the key of its class.
    long long (*readKey)(const IObject& owner) = nullptr;
};

// The operations that follow from a table alone.
class SchemaObject : public IObject {
public:
    bool isDefault(unsigned index) const final;
    unsigned size() const final;
    bool isFixed() const final { return true; }
    Property operator[](unsigned index) final;
    Property operator[](const std::string& name) final;
    long long getId() const final;

private:
    virtual std::span<const Row> rows() const = 0;
};

template <typename Self>
class Schema : public SchemaObject {
public:
    void clear() final { static_cast<Self&>(*this) = Self(); }

protected:
    // Presence is not enforced: a required row that a document lacks keeps its default, but never reports it.
    template <auto Member>
    static constexpr Row required(const char* name) {
        return {name, &bind<Member>};
    }

    template <auto Member>
    static constexpr Row optional(const char* name) {
        return {name, &bind<Member>, &holdsDefault<Member>};
    }

    template <auto Member>
    static constexpr Row requiredKey(const char* name) {
        return {name, &bind<Member>, nullptr, &readKey<Member>};
    }

    template <auto Member>
    static constexpr Row optionalKey(const char* name) {
        return {name, &bind<Member>, &holdsDefault<Member>, &readKey<Member>};
    }

private:
    std::span<const Row> rows() const final { return Self::kRows; }

    template <auto Member>
    static Property bind(const char* name, IObject& owner) {
        return bindField(name, static_cast<Self&>(owner).*Member);
    }

    template <auto Member>
    static bool holdsDefault(const IObject& owner) {
        const auto& field = static_cast<const Self&>(owner).*Member;
        if constexpr (requires { field.empty(); }) {
            return field.empty();
        } else {
            return field == Self().*Member;
        }
    }

    template <auto Member>
    static long long readKey(const IObject& owner) {
        return static_cast<const Self&>(owner).*Member;
    }
};

}  // namespace dataModel
