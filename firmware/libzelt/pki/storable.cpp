/*
 * Supplies the type names and the text and hash helpers, which rest on the virtual as_string and
 * as_bin of the derived item.
 */
#include "libzelt/pki/storable.h"

#include "libzelt/core/error.h"

namespace zelt {

const char* item_type_name(st_item_type type) {
    static constexpr std::array names{"certificate", "signing request", "private key", "policy", "blob",
                                      "symkey",      "journal",         "HSM secmod",  "none"};
    // The names follow the enum values 0 to 8, so unset, which is 9, gives "unknown".
    const auto index = static_cast<std::size_t>(type);
    return index < names.size() ? names[index] : "unknown";
}

const char* storable::c_str() const {
    m_text = as_string();
    return m_text.c_str();
}

fingerprint storable::hash() const {
    if (as_bin().empty()) {
        ZELT_RAISE("Cannot compute hash of a null object");
    }
    return fingerprint::from_storable(*this);
}

}  // namespace zelt
