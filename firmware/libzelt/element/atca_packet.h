// The packets of the secure element's protocol.
#pragma once

#include <initializer_list>

#include "libzelt/crypto/secret.h"

namespace zelt {

/// The first byte of every write.
enum class atca_word_address : std::uint8_t { sleep = 0x01, idle = 0x02, command = 0x03 };

enum class atca_opcode : std::uint8_t {
    read = 0x02,
    gendig = 0x15,
    nonce = 0x16,
    random = 0x1B,
    checkmac = 0x28,
    info = 0x30,
    genkey = 0x40,
    sign = 0x41,
    ecdh = 0x43,
    selftest = 0x77,
};

namespace atca_status {
inline constexpr std::uint8_t success = 0x00;
inline constexpr std::uint8_t unknown_command = 0x03;
inline constexpr std::uint8_t ecc_fault = 0x05;
inline constexpr std::uint8_t just_woken = 0x11;
inline constexpr std::uint8_t no_response = 0xFF;
}  // namespace atca_status

/// A command as it goes onto the bus: word address, count, opcode, parameters, data, CRC.
class atca_cbuf {
public:
    /// Raises when the data does not fit.
    atca_cbuf(atca_opcode opcode, std::uint8_t param1, std::uint16_t param2,
              std::initializer_list<byte_view> data = {});

    [[nodiscard]] byte_view packet() const { return byte_view(m_bytes).first(m_size); }

private:
    static constexpr std::size_t capacity = 85;  // That of CheckMac, the longest.

    secret_array<capacity> m_bytes;
    std::size_t m_size = 0;
};

/// A response: count, payload, CRC. A payload of one byte is a status.
class atca_response {
public:
    /// Where a response with up to `payload_size` bytes is to be read to.
    [[nodiscard]] byte_span buffer_for(std::size_t payload_size);

    /// Whether the bytes are a whole response with a sound CRC.
    [[nodiscard]] static bool is_valid(byte_view received);

    /// The size of the whole response; 0 when none came.
    [[nodiscard]] unsigned count() const { return m_bytes[0]; }
    [[nodiscard]] byte_view payload() const;
    [[nodiscard]] bool is_status() const { return payload().size() == 1; }
    [[nodiscard]] bool is_success() const { return is_status() && status() == atca_status::success; }
    [[nodiscard]] std::uint8_t status() const { return count() != 0 ? m_bytes[1] : atca_status::no_response; }

private:
    static constexpr std::size_t capacity = 67;

    secret_array<capacity> m_bytes;
};

}  // namespace zelt
