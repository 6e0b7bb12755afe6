// Messages and their type ids. A message class needs its type text and, if it has a body, its fields:
//
//     struct MsgSpeed : mim::Message<MsgSpeed> {
//         static constexpr std::string_view kTypeName = "cmb::demo::MsgSpeed";
//         static auto fields(auto& self) { return std::tie(self.port, self.speed); }
//
//         std::uint8_t port = 0;
//         std::uint32_t speed = 0;
//     };
//
//     mim.ship(channel, MsgSpeed::make(1, 200));
//
// A body whose layout depends on its contents overrides `load(archive, version)` and `store(archive)` instead.
// The type text is part of the wire protocol: it stays as it is whatever the class is called.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "cmb/mim/type_name_hash.h"
#include "cmb/serialize/record.h"

namespace cmb::mim {

class IMessage : public serialize::ISerializable {
public:
    [[nodiscard]] virtual std::uint32_t id() const = 0;

    // For log lines; by default the name of the class.
    [[nodiscard]] virtual std::string str() const;
};

using MessageBase = serialize::Versioned<IMessage>;

template <typename T>
class Message : public serialize::Record<T, MessageBase> {
public:
    static constexpr std::uint32_t typeId() {
        constexpr std::uint32_t kId = typeNameHash(T::kTypeName);
        return kId;
    }

    // Takes one value for each field, in their order.
    template <typename... Values>
    static std::unique_ptr<T> make(Values&&... values) {
        auto message = std::make_unique<T>();
        T::fields(*message) = std::forward_as_tuple(std::forward<Values>(values)...);
        return message;
    }

    [[nodiscard]] std::uint32_t id() const override { return typeId(); }
};

struct UintMessage : Message<UintMessage> {
    static constexpr std::string_view kTypeName = "ds::datamodel::async::UintMessage";
    static auto fields(auto& self) { return std::tie(self.value); }

    std::uint32_t value = 0;
};

}  // namespace cmb::mim
