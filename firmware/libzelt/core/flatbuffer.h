// Checked access to FlatBuffers that come from outside.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <string>

#include "libzelt/core/bytes.h"

namespace zelt::flatbuffer {

/// The root table, or null when the verifier refuses the buffer. Takes a vector, because the fields are aligned only
/// if the buffer is.
template <typename Table>
[[nodiscard]] const Table* verified_root(const bytes& buffer) {
    constexpr flatbuffers::uoffset_t max_depth = 64;
    constexpr flatbuffers::uoffset_t max_tables = 1000000;
    flatbuffers::Verifier verifier(buffer.data(), buffer.size(), max_depth, max_tables);
    return verifier.VerifyBuffer<Table>(nullptr) ? flatbuffers::GetRoot<Table>(buffer.data()) : nullptr;
}

/// An absent field reads as empty.
[[nodiscard]] inline byte_view view(const flatbuffers::Vector<std::uint8_t>* field) {
    return field == nullptr ? byte_view() : byte_view(field->data(), field->size());
}

[[nodiscard]] inline bytes copy(const flatbuffers::Vector<std::uint8_t>* field) {
    const byte_view data = view(field);
    return {data.begin(), data.end()};
}

[[nodiscard]] inline std::string text(const flatbuffers::String* field) {
    return field == nullptr ? std::string() : field->str();
}

}  // namespace zelt::flatbuffer
