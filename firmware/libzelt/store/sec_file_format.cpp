/*
 * Turns the file and item headers into fixed little-endian records of 36 and 16 bytes and back.
 * Encoding and decoding must name the fields in the same order, as the records hold no field
 * markers.
 */
#include "libzelt/store/sec_file_format.h"

namespace zelt {

std::array<std::uint8_t, file_hdr::size> file_hdr::encode() const {
    std::array<std::uint8_t, size> encoded{};
    cc::ByteWriter(encoded).bytes(tag).le(version).le(items).le(item_bytes);
    return encoded;
}

file_hdr file_hdr::decode(byte_view data) {
    cc::ByteReader reader(data);
    file_hdr header;
    reader.copyTo(header.tag);
    header.version = reader.le<std::uint32_t>();
    header.items = reader.le<std::uint32_t>();
    header.item_bytes = reader.le<std::uint32_t>();
    return header;
}

std::array<std::uint8_t, item_hdr::size> item_hdr::encode() const {
    std::array<std::uint8_t, size> encoded{};
    cc::ByteWriter(encoded).le(static_cast<std::uint16_t>(type)).le(name_len).le(data_len).le(nd_len).le(enc_len);
    return encoded;
}

item_hdr item_hdr::decode(byte_view data) {
    cc::ByteReader reader(data);
    // The type takes 16 bits in the file but only the low 8 are used: 0x0103 reads as 3, a policy.
    // The braces guarantee that the reads run in the order written.
    return {.type = static_cast<st_item_type>(reader.le<std::uint16_t>() & 0xFF),
            .name_len = reader.le<std::uint16_t>(),
            .data_len = reader.le<std::uint32_t>(),
            .nd_len = reader.le<std::uint32_t>(),
            .enc_len = reader.le<std::uint32_t>()};
}

}  // namespace zelt
