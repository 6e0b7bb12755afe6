#include "libzelt/pki/policy.h"

#include "libzelt/core/error.h"
#include "libzelt/core/flatbuffer.h"
#include "libzelt/core/text.h"
#include "libzelt/crypto/encoding.h"
#include "libzelt/pki/policy_generated.h"

namespace zelt {

const char* kind_name(policy_kind kind) {
    switch (kind) {
        case policy_kind::trust: return "trust";
        case policy_kind::cred: return "cred";
        case policy_kind::group: return "group";
    }
    return "unknown";
}

namespace {

template <typename Table>
const Table& table_in(const bytes& buffer) {
    const Table* table = flatbuffer::verified_root<Table>(buffer);
    if (table == nullptr) {
        ZELT_RAISE("Broken policy");
    }
    return *table;
}

}  // namespace

policy::policy(byte_view data) : storable(stored_type, "<blob>"), raw(data.begin(), data.end()) {
    if (raw.empty()) {
        return;
    }
    const auto& envelope = table_in<schema::policy_envelope>(raw);
    body = flatbuffer::copy(envelope.body());
    const auto& statement = table_in<schema::policy_body>(body);
    signer.set(flatbuffer::view(envelope.signer()));
    signature = flatbuffer::copy(envelope.signature());

    kind = static_cast<policy_kind>(statement.kind());
    holder.set(flatbuffer::view(statement.holder()));
    name = flatbuffer::text(statement.name());
    not_before = statement.not_before();
    not_after = statement.not_after();
    value = statement.value();
}

std::string policy::full_name() const {
    return fmt("%s:%s", kind_name(kind), name.c_str());
}

bool policy::allows(const policy& other) const {
    ZELT_DETAIL("Testing if policy %s:%s allows %s:%s", kind_name(kind), name.c_str(), kind_name(other.kind),
                other.name.c_str());
    if (kind != policy_kind::trust && !(kind == policy_kind::cred && other.kind == policy_kind::group)) {
        ZELT_DETAIL("Policy of type %s cannot spawn policy of type %s", kind_name(kind), kind_name(other.kind));
        return false;
    }
    const bool matches = wildcard_match(name, other.name);
    ZELT_DETAIL("%s", matches ? "Yes, it does" : "No, it does not");
    return matches;
}

byte_view policy::as_bin() const {
    if (raw.empty()) {
        ZELT_RAISE("Policy is not yet signed, cannot serialize");
    }
    return raw;
}

std::string policy::as_string() const {
    return crypto::armour({"-----BEGIN POLICY-----\n", "-----END POLICY-----"}, raw);
}

}  // namespace zelt
