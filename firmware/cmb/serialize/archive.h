// The middleware's binary encoding: little-endian, no padding, no tags (docs/middleware-wire-format.md).
//
// `store` and `load` move scalars, strings and raw bytes. `<<` and `>>` also take enumerations, arrays, containers,
// `ISerializable`s and any type that lists its members in wire order:
//
//     static auto fields(auto& self) { return std::tie(self.first, self.last); }
//
// Running out of room or of data throws std::runtime_error; the archive is of no further use after that.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "cc/bytes.h"
#include "cmb/serialize/serializable.h"

namespace cmb::serialize {

template <typename T>
concept Scalar = std::is_arithmetic_v<T> || std::same_as<T, std::byte>;

template <typename T>
concept HasFields = requires(T& value) {
    T::fields(value);
};

namespace detail {

template <typename T>
concept Serializable = std::derived_from<T, ISerializable>;

// Pairs, tuples and arrays: their length is part of the type, so no count travels.
template <typename T>
concept FixedSequence = requires {
    std::tuple_size<T>::value;
};

template <typename T>
using Bits = std::tuple_element_t<std::bit_width(sizeof(T)) - 1,
                                  std::tuple<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t>>;

// How error texts name a scalar. Chosen by width, so that host and target say the same.
template <Scalar T>
constexpr const char* typeCode() {
    constexpr std::array kSigned{"a", "s", "i", "x"};
    constexpr std::array kUnsigned{"h", "t", "j", "y"};
    if constexpr (std::same_as<T, std::byte>) {
        return "St4byte";
    } else if constexpr (std::same_as<T, bool>) {
        return "b";
    } else if constexpr (std::floating_point<T>) {
        return sizeof(T) == sizeof(float) ? "f" : "d";
    } else {
        return (std::is_signed_v<T> ? kSigned : kUnsigned)[std::bit_width(sizeof(T)) - 1];
    }
}

// A container's element in a form that can be loaded: a map's key is const in its own value type.
template <typename Container>
struct Element {
    using Type = typename Container::value_type;
};

template <typename Map>
requires requires {
    typename Map::mapped_type;
}
struct Element<Map> {
    using Type = std::pair<typename Map::key_type, typename Map::mapped_type>;
};

}  // namespace detail

class OutArchive {
public:
    virtual ~OutArchive() = default;

    // A `store` that fails writes nothing.
    template <Scalar T>
    void store(T value) {
        std::array<std::uint8_t, sizeof(T)> bytes;
        cc::storeLe(bytes, std::bit_cast<detail::Bits<T>>(value));
        checkRoom(bytes.size(), detail::typeCode<T>());
        append(bytes);
    }

    void store(const std::string& text);

    // The bytes alone. `<<` on a byte vector, as on any vector, writes the count first.
    void store(cc::ByteView bytes);

    template <typename T>
    OutArchive& operator<<(const T& value) {
        if constexpr (Scalar<T> || std::same_as<T, std::string>) {
            store(value);
        } else if constexpr (std::is_enum_v<T>) {
            store(static_cast<std::underlying_type_t<T>>(value));
        } else if constexpr (detail::Serializable<T>) {
            static_cast<const ISerializable&>(value).save(*this);
        } else if constexpr (HasFields<T>) {
            *this << T::fields(value);
        } else if constexpr (detail::FixedSequence<T>) {
            std::apply([&](const auto&... members) { ((*this << members), ...); }, value);
        } else {
            store(static_cast<std::uint32_t>(value.size()));
            for (const auto& element : value) {
                storeElement(element);
            }
        }
        return *this;
    }

protected:
    // Each throws unless `size` more bytes fit: for a scalar, named by its type code; for a string, its count included;
    // for raw bytes.
    virtual void checkRoom(std::size_t size, const char* typeCode) const = 0;
    virtual void checkRoomForText(std::size_t size) const = 0;
    virtual void checkRoomForBytes(std::size_t size) const = 0;
    virtual void append(cc::ByteView bytes) = 0;

private:
    // Inside a container nothing has an envelope.
    template <typename T>
    void storeElement(const T& element) {
        if constexpr (detail::Serializable<T>) {
            element.store(*this);
        } else {
            *this << element;
        }
    }

    template <typename Key, typename Value>
    void storeElement(const std::pair<Key, Value>& entry) {
        storeElement(entry.first);
        storeElement(entry.second);
    }
};

class InArchive {
public:
    virtual ~InArchive() = default;

    // Throws unless `size` more bytes can be read. Call it before making room for a length that a peer supplied.
    virtual void checkSize(std::uint64_t size) const = 0;

    // Fills `bytes` completely.
    virtual void loadBytes(cc::ByteSpan bytes) = 0;

    template <Scalar T>
    void load(T& value) {
        std::array<std::uint8_t, sizeof(T)> bytes;
        loadBytes(bytes);
        if constexpr (std::same_as<T, bool>) {
            value = bytes[0] != 0;
        } else {
            value = std::bit_cast<T>(cc::loadLe<detail::Bits<T>>(bytes));
        }
    }

    void load(std::string& text);

    template <typename T>
    T read() {
        T value{};
        *this >> value;
        return value;
    }

    // Containers lose their earlier contents.
    template <typename T>
    InArchive& operator>>(T& value) {
        if constexpr (Scalar<T> || std::same_as<T, std::string>) {
            load(value);
        } else if constexpr (std::is_enum_v<T>) {
            value = static_cast<T>(read<std::underlying_type_t<T>>());
        } else if constexpr (detail::Serializable<T>) {
            static_cast<ISerializable&>(value).load(*this);
        } else if constexpr (HasFields<T>) {
            auto members = T::fields(value);
            *this >> members;
        } else if constexpr (detail::FixedSequence<T>) {
            std::apply([&](auto&... members) { ((*this >> members), ...); }, value);
        } else {
            loadContainer(value);
        }
        return *this;
    }

private:
    template <typename Container>
    void loadContainer(Container& container) {
        using Element = typename detail::Element<Container>::Type;
        constexpr std::uint64_t kSmallestElement = Scalar<Element> ? sizeof(Element) : 1;
        const auto count = read<std::uint32_t>();
        checkSize(count * kSmallestElement);
        container.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            Element element{};
            loadElement(element);
            container.insert(container.end(), std::move(element));
        }
    }

    template <typename T>
    void loadElement(T& element) {
        if constexpr (detail::Serializable<T>) {
            static_cast<ISerializable&>(element).load(*this, 0);
        } else {
            *this >> element;
        }
    }

    template <typename Key, typename Value>
    void loadElement(std::pair<Key, Value>& entry) {
        loadElement(entry.first);
        loadElement(entry.second);
    }
};

}  // namespace cmb::serialize
