/*
 * Walks the DER extension list of a parsed certificate up to the policy OID, then insists that
 * this extension is marked critical. Each step takes one element off the front of a span, so the
 * loop advances by shrinking what is left. A list that does not parse counts as having no policy
 * extension; a match that is not critical raises.
 */
#include "libzelt/pki/policy_extension.h"

#include <algorithm>

#include "libzelt/core/bytes.h"
#include "libzelt/core/error.h"

namespace zelt {
namespace {

constexpr int sequence_tag = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
constexpr std::uint8_t der_true = 0xFF;

/// Takes the next element off `input` and gives its content, if it has that tag.
bool take_element(byte_span& input, int tag, byte_span& content) {
    unsigned char* position = input.data();
    unsigned char* const end = input.data() + input.size();
    std::size_t length = 0;
    // The tag reader moves a local position and refuses a length that runs past the end, so a
    // failed call leaves the input as it was.
    if (mbedtls_asn1_get_tag(&position, end, &length, tag) != 0) {
        return false;
    }
    content = {position, length};
    input = {position + length, end};
    return true;
}

// DER leaves out a flag that is false, so the extension's octet string comes next and the BOOLEAN
// tag does not match.
void require_critical(byte_span behind_oid) {
    byte_span flag;
    if (!take_element(behind_oid, MBEDTLS_ASN1_BOOLEAN, flag) || flag.empty()) {
        ZELT_RAISE("Policy extension is not critical");
    }
    if (flag[0] != der_true) {
        ZELT_RAISE("Policy extension is not critical (%d)", flag[0]);
    }
}

}  // namespace

bool has_policy_extension(const mbedtls_x509_crt& parsed) {
    if (parsed.v3_ext.len == 0) {
        ZELT_DETAIL("No extensions");
        return false;
    }
    byte_span field(parsed.v3_ext.p, parsed.v3_ext.len);
    byte_span extensions;
    if (!take_element(field, sequence_tag, extensions)) {
        return false;
    }
    while (!extensions.empty()) {
        byte_span extension;
        if (!take_element(extensions, sequence_tag, extension)) {
            ZELT_DETAIL("ASN.1 Construct/sequence expected? Quit parsing extensions");
            return false;
        }
        byte_span oid;
        if (!take_element(extension, MBEDTLS_ASN1_OID, oid)) {
            ZELT_DETAIL("Extension OID expected? Quit parsing extensions");
            return false;
        }
        if (std::ranges::equal(oid, policy_oid)) {
            require_critical(extension);
            return true;
        }
    }
    return false;
}

}  // namespace zelt
