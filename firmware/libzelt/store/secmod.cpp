/*
 * Converts between six texts and a verified FlatBuffers record. The texts are what counts: the
 * binary form is built anew from them at each request, so a change to a text shows in the next
 * as_bin, and in the base64 text made from it.
 */
#include "libzelt/store/secmod.h"

#include "libzelt/core/error.h"
#include "libzelt/core/flatbuffer.h"
#include "libzelt/crypto/encoding.h"
#include "libzelt/store/secmod_generated.h"

namespace zelt {

secmod::secmod(byte_view data) : storable(st_item_type::secmod), m_binary(data.begin(), data.end()) {
    if (data.empty()) {
        return;
    }
    ZELT_DETAIL("deserialize");
    // The check runs on the item's own copy of the input, and no field is read before the whole
    // record has passed.
    const auto* record = flatbuffer::verified_root<schema::secmod_record>(m_binary);
    if (record == nullptr) {
        ZELT_RAISE("Invalid security module object");
    }
    using flatbuffer::text;
    texts = {text(record->text0()), text(record->text1()), text(record->text2()),
             text(record->text3()), text(record->text4()), text(record->text5())};
}

secmod::~secmod() {
    ZELT_DETAIL("%s", __func__);
}

std::string secmod::as_string() const {
    return "secmod:" + crypto::base64(as_bin());
}

byte_view secmod::as_bin() const {
    constexpr std::size_t initial_size = 256;
    ZELT_DETAIL("%s", __func__);
    flatbuffers::FlatBufferBuilder builder(initial_size);
    builder.Finish(schema::Createsecmod_recordDirect(builder, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                                     texts[3].c_str(), texts[4].c_str(), texts[5].c_str()));
    // The builder's memory ends with this call, so the bytes are kept in the item. The next as_bin
    // overwrites them, which ends the use of an earlier view.
    m_binary.assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    return m_binary;
}

}  // namespace zelt
