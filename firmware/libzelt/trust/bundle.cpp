#include "libzelt/trust/bundle.h"

#include "libzelt/core/error.h"
#include "libzelt/core/flatbuffer.h"
#include "libzelt/pki/policy_extension.h"
#include "libzelt/stream/lzma_alone.h"
#include "libzelt/stream/lzma_decompress.h"
#include "libzelt/trust/bundle_generated.h"

namespace zelt {
namespace {

constexpr std::uint8_t certificate_item = 1;
constexpr std::uint8_t policy_item = 2;

bytes unpack(byte_view stored) {
    cc::ByteReader reader(stored);
    if (!std::ranges::equal(reader.take(policy_oid.size()), policy_oid)) {
        ZELT_RAISE("Only compressed credentials supported");
    }
    const byte_view stream = reader.rest();
    if (stream.size() < lzma_header::size) {
        ZELT_RAISE("Invalid input, nothing to decompress, len = %u", length_of(stream));
    }
    auto size = static_cast<std::uint32_t>(lzma_header::decode(stream).unpacked_size);
    ZELT_DETAIL("decompress to %u bytes", static_cast<unsigned>(size));
    if (size > credential_bundle::max_unpacked_size) {
        ZELT_RAISE("Credentials are too large");
    }
    bytes unpacked(size);
    if (const int result = lzma_decompress(stream.data(), length_of(stream), unpacked.data(), &size);
        result != lzma_done) {
        ZELT_RAISE("decompression error, code: %d", result);
    }
    return unpacked;
}

void add_item(credential_bundle& bundle, std::uint8_t type, byte_view data) {
    ZELT_DETAIL("%s at %p of len %u", type == certificate_item ? "certificate" : "policy",
                static_cast<const void*>(data.data()), length_of(data));
    if (type != certificate_item && type != policy_item) {
        return;
    }
    if (data.size() > credential_bundle::max_item_size) {
        ZELT_RAISE("Credentials are too large");
    }
    if (type == certificate_item) {
        bundle.certificates.emplace_back(data);
    } else {
        bundle.policies.emplace_back(data);
    }
}

}  // namespace

credential_bundle credential_bundle::decode(byte_view stored) {
    ZELT_DETAIL("Loading binary credentials, %u bytes", length_of(stored));
    return decode_unpacked(unpack(stored));
}

credential_bundle credential_bundle::decode_unpacked(const bytes& unpacked) {
    const auto* root = flatbuffer::verified_root<schema::bundle>(unpacked);
    if (root == nullptr) {
        ZELT_RAISE("Broken credentials");
    }
    credential_bundle bundle;
    bundle.created = root->created();
    ZELT_DETAIL("Credentials created %s", datetime::to_string(bundle.created).c_str());
    if (root->items() == nullptr) {
        return bundle;
    }
    if (root->items()->size() > max_items) {
        ZELT_RAISE("Credentials are too large");
    }
    for (const schema::bundle_item* item : *root->items()) {
        add_item(bundle, item->type(), flatbuffer::view(item->data()));
    }
    return bundle;
}

}  // namespace zelt
