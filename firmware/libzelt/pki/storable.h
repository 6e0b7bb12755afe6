// The base of everything that a key store holds.
#pragma once

#include <string>
#include <utility>

#include "libzelt/pki/fingerprint.h"

namespace zelt {

/// The values are stored in key-store files.
enum class st_item_type : std::uint8_t {
    certificate = 0,
    signing_request = 1,
    private_key = 2,
    policy = 3,
    blob = 4,
    symkey = 5,
    journal = 6,
    secmod = 7,
    none = 8,
    unset = 9,
};

[[nodiscard]] const char* item_type_name(st_item_type type);

class storable {
public:
    explicit storable(st_item_type type = st_item_type::unset, std::string text = "none")
        : m_text(std::move(text)), m_type(type) {}
    storable(const storable&) = default;
    storable& operator=(const storable&) = default;
    virtual ~storable() = default;

    [[nodiscard]] virtual std::string as_string() const { return m_text; }
    /// `as_string`, valid until the next call.
    [[nodiscard]] const char* c_str() const;
    /// Owned by the item.
    [[nodiscard]] virtual byte_view as_bin() const { return {}; }
    /// The fingerprint of `as_bin`; raises when that is empty.
    [[nodiscard]] fingerprint hash() const;
    [[nodiscard]] st_item_type item_type() const { return m_type; }

private:
    mutable std::string m_text;
    st_item_type m_type;
};

}  // namespace zelt
