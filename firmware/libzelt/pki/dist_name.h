// X.500 distinguished names.
#pragma once

#include <mbedtls/x509.h>

#include <map>
#include <string>

namespace zelt {

/// Attribute values by short name ("CN"), or by dotted OID where there is none. Of repeated attributes the last stays.
class dist_name : public std::map<std::string, std::string> {
public:
    /// Adds the attributes whose values are text.
    void parse(const mbedtls_asn1_named_data* list);

    /// Null when the attribute is absent.
    [[nodiscard]] const std::string* value_of(const char* attribute) const;

    /// The whole name as the TLS library prints it: "CN=a, O=b".
    [[nodiscard]] static std::string print(const mbedtls_x509_name& name);
};

}  // namespace zelt
