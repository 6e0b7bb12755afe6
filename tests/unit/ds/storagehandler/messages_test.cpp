#include "ds/storagehandler/messages.h"

#include <gtest/gtest.h>

#include "cc/text.h"
#include "cmb/serialize/archive_bin.h"

namespace ds::storagehandler {
namespace {

// The body in hexadecimal. What is read back from it must give the same bytes, and a shorter body must be refused.
template <typename T>
std::string bodyOf(const T& message, bool endsInPlaceholder = false) {
    const auto encode = [](const T& value) {
        cmb::ByteRing ring = cmb::makeByteRing(100);
        cmb::serialize::OutputArchiveBin archive(ring);
        value.store(archive);
        return cc::Bytes(ring.begin(), ring.end());
    };
    const auto decode = [](const cc::Bytes& bytes) {
        cmb::ByteRing ring = cmb::makeByteRing(bytes.size());
        ring.insert(ring.end(), bytes.begin(), bytes.end());
        T value;
        cmb::serialize::InputArchiveBin archive(ring);
        value.load(archive, 0);
        return value;
    };
    const cc::Bytes body = encode(message);
    if (!endsInPlaceholder) {
        EXPECT_EQ(encode(decode(body)), body);
        EXPECT_THROW(decode({body.begin(), body.end() - 1}), std::runtime_error);
    }
    return cc::toHex(body);
}

TEST(StorageMessages, TheFunctionCodeDecidesWhatTravels) {
    Request request;
    request.replyCh = 9;
    request.fpi = 0x0102;
    request.fileIndex = 3;
    request.fileHeader = {0x666D, 4, 5};
    request.data = {0xAB};
    const std::pair<FunctionCode, const char*> cases[] = {
        {OPEN_FILE_WRITE_REQUEST, "4109000000020100036d6600000400000005000000"},
        {NEXT_WRITE_REQUEST, "430900000000000000000000000100ab"},
        {LIST_REQUEST, "71090000000000020100036d6600000000000000000000"},
        {FORMAT_PARTITION_REQUEST, "8309000000"},
    };
    for (const auto& [code, body] : cases) {
        request.functionCode = code;
        EXPECT_EQ(bodyOf(request), body);
    }

    Response listing(LIST_RESPONSE, RC_OK_ALL_LISTS);
    listing.fpi = 2;
    EXPECT_EQ(bodyOf(listing, true), "72010002000000000000000000000000000000");
    listing.listing = {{2, 0, 1, request.fileHeader}};
    EXPECT_EQ(bodyOf(listing), "720101020000016d6600000400000005000000");
    EXPECT_EQ(bodyOf(Response(SERVICE_CHANNEL_RESPONSE, RC_OK)), "02000000000001060000");
}

}  // namespace
}  // namespace ds::storagehandler
