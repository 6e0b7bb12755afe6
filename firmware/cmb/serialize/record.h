// Ready-made halves of `ISerializable`: the body from a list of fields, and the version envelope.
#pragma once

#include "cmb/serialize/archive.h"

namespace cmb::serialize {

// One version byte, then the body. The byte that was read goes to the body's reader unchecked.
template <typename Base = ISerializable>
class Versioned : public Base {
public:
    using Base::load;

    void load(InArchive& archive) override { this->load(archive, archive.read<std::uint8_t>()); }

    void save(OutArchive& archive) const override {
        archive.store(this->version());
        this->store(archive);
    }
};

// The body of `T` is what `T::fields` lists (see archive.h); without such a function it is empty.
template <typename T, typename Base = ISerializable>
class Record : public Base {
public:
    using Base::load;

    static auto fields(auto& /*self*/) { return std::tie(); }

    void load(InArchive& archive, std::uint8_t /*version*/) override {
        auto members = T::fields(static_cast<T&>(*this));
        archive >> members;
    }

    void store(OutArchive& archive) const override { archive << T::fields(static_cast<const T&>(*this)); }
};

}  // namespace cmb::serialize
