/*
 * Builds command packets and checks and unpacks responses, both framed by a count byte and a
 * little-endian CRC-16. The count includes itself and the CRC but not a command's word address.
 * Responses are read straight into the object through buffer_for, and is_valid has to pass before
 * payload is used, because payload subtracts the framing from the count unchecked.
 */
#include "libzelt/element/atca_packet.h"

#include "cc/crc.h"
#include "libzelt/core/error.h"

namespace zelt {
namespace {

using packet_crc = cc::Crc<std::uint16_t, 0x8005, 0, true, false, 0>;

constexpr std::size_t crc_size = sizeof(std::uint16_t);
constexpr std::size_t count_size = 1;
constexpr std::size_t word_address_size = 1;

}  // namespace

atca_cbuf::atca_cbuf(atca_opcode opcode, std::uint8_t param1, std::uint16_t param2,
                     std::initializer_list<byte_view> data) {
    cc::ByteWriter writer(m_bytes);
    writer.u8(static_cast<std::uint8_t>(atca_word_address::command));
    const byte_span count = writer.take(count_size);
    writer.u8(static_cast<std::uint8_t>(opcode)).u8(param1).le(param2);
    for (const byte_view part : data) {
        if (part.size() + crc_size > writer.remaining()) {
            ZELT_RAISE("expected space %u, got %u", static_cast<unsigned>(part.size() + crc_size),
                       static_cast<unsigned>(writer.remaining()));
        }
        writer.bytes(part);
    }
    const byte_view counted = writer.written().subspan(word_address_size);
    // Without data the count is 7: itself, four bytes of opcode and parameters, two of CRC. It is
    // set before the CRC is taken, which covers it.
    count[0] = static_cast<std::uint8_t>(counted.size() + crc_size);
    m_size = writer.le(packet_crc::of(counted)).position();
}

byte_span atca_response::buffer_for(std::size_t payload_size) {
    return byte_span(m_bytes).first(count_size + payload_size + crc_size);
}

bool atca_response::is_valid(byte_view received) {
    const std::size_t count = received[0];
    // The least count accepted is 4, a status. The count may fall short of the buffer, as when a
    // status answers a request for 32 bytes.
    if (count <= count_size + crc_size || count > received.size()) {
        return false;
    }
    return packet_crc::of(received.first(count - crc_size)) ==
           cc::loadLe<std::uint16_t>(received.subspan(count - crc_size));
}

byte_view atca_response::payload() const {
    return count() != 0 ? byte_view(m_bytes).subspan(count_size, count() - count_size - crc_size) : byte_view();
}

}  // namespace zelt
