#include "libzelt/pki/dist_name.h"

#include <mbedtls/oid.h>

#include <array>
#include <string_view>

#include "libzelt/core/bytes.h"
#include "libzelt/core/log.h"
#include "libzelt/crypto/mbedtls_call.h"

namespace zelt {
namespace {

struct attribute_name {
    std::string_view oid;
    const char* key;
};

constexpr std::array<attribute_name, 11> attribute_names{{
    {"2.5.4.6", "C"},
    {"2.5.4.3", "CN"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.2.840.113549.1.9.1", "E"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.46", "dnQualifier"},
}};

std::string dotted(const mbedtls_asn1_buf& oid) {
    std::array<char, 32> text{};
    ZELT_CHECK_LENGTH(mbedtls_oid_get_numeric_string(text.data(), text.size(), &oid));
    return text.data();
}

std::string key_for(const std::string& oid) {
    const auto known = std::ranges::find(attribute_names, oid, &attribute_name::oid);
    return known != attribute_names.end() ? known->key : oid;
}

bool is_text(int tag) {
    return tag == MBEDTLS_ASN1_UTF8_STRING || tag == MBEDTLS_ASN1_PRINTABLE_STRING || tag == MBEDTLS_ASN1_IA5_STRING;
}

}  // namespace

void dist_name::parse(const mbedtls_asn1_named_data* list) {
    for (; list != nullptr && list->oid.p != nullptr; list = list->next) {
        const std::string oid = dotted(list->oid);
        if (is_text(list->val.tag)) {
            (*this)[key_for(oid)] = cc::asText({list->val.p, list->val.len});
        } else {
            ZELT_DETAIL("Odd name component %s type %x", oid.c_str(), list->val.tag);
        }
    }
}

const std::string* dist_name::value_of(const char* attribute) const {
    const auto found = find(attribute);
    return found != end() ? &found->second : nullptr;
}

std::string dist_name::print(const mbedtls_x509_name& name) {
    std::array<char, 1024> text{};
    ZELT_CHECK_LENGTH(mbedtls_x509_dn_gets(text.data(), text.size(), &name));
    return text.data();
}

}  // namespace zelt
