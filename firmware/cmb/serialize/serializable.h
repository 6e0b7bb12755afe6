// Objects that write themselves to an archive and read themselves back.
#pragma once

#include <cstdint>

namespace cmb::serialize {

class InArchive;
class OutArchive;

class ISerializable {
public:
    virtual ~ISerializable() = default;

    // The whole object. A plain value is its body alone; `Versioned` puts an envelope around it.
    virtual void load(InArchive& archive) { load(archive, 0); }
    virtual void save(OutArchive& archive) const { store(archive); }

    virtual std::uint8_t version() const { return 0; }

    // The body.
    virtual void load(InArchive& archive, std::uint8_t version) = 0;
    virtual void store(OutArchive& archive) const = 0;
};

}  // namespace cmb::serialize
