// A signed statement that one certificate grants another a named right for a time. A parsed policy is only a claim:
// the resolver decides whether it is genuine and authorised.
#pragma once

#include "libzelt/core/datetime.h"
#include "libzelt/pki/storable.h"

namespace zelt {

enum class policy_kind : std::uint8_t {
    trust = 0,  ///< The holder may issue any policy whose name matches.
    cred = 2,   ///< The holder has the credential, and may issue group policies whose name matches.
    group = 3,  ///< Names a grouping and grants nothing.
};

/// "trust", "cred" or "group".
[[nodiscard]] const char* kind_name(policy_kind kind);

class policy : public storable {
public:
    static constexpr st_item_type stored_type = st_item_type::policy;

    /// Raises for a malformed binary form. Without data the policy is empty.
    explicit policy(byte_view data = {});

    /// "trust:acme-*"
    [[nodiscard]] std::string full_name() const;
    /// Whether a holder of this policy may issue `other`.
    [[nodiscard]] bool allows(const policy& other) const;
    [[nodiscard]] bool in_force_at(datetime::timestamp time) const { return not_before <= time && time <= not_after; }

    /// Raises for a policy that was not built from bytes.
    [[nodiscard]] byte_view as_bin() const override;
    [[nodiscard]] std::string as_string() const override;

    policy_kind kind = policy_kind::trust;
    fingerprint holder;
    fingerprint signer;
    std::string name;  ///< A pattern of `wildcard_match`.
    datetime::timestamp not_before = 0;
    datetime::timestamp not_after = 0;
    std::uint32_t value = 0;
    bytes body;  ///< What the signature covers.
    bytes signature;
    bytes raw;  ///< The whole binary form.
};

}  // namespace zelt
