// A security-module record of a key store: six texts that belong to the firmware.
#pragma once

#include <array>

#include "libzelt/pki/storable.h"

namespace zelt {

class secmod : public storable {
public:
    /// Raises for a malformed record. Without data the texts are empty.
    explicit secmod(byte_view data = {});
    ~secmod() override;

    [[nodiscard]] std::string as_string() const override;
    [[nodiscard]] byte_view as_bin() const override;

    std::array<std::string, 6> texts;

private:
    mutable bytes m_binary;
};

}  // namespace zelt
