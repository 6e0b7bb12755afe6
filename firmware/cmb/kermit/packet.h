// A Kermit packet on the wire (docs/kermit.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cc/bytes.h"

namespace cmb::hostinfra {

constexpr std::uint8_t kKermitMark = 1;
constexpr std::uint8_t kKermitEnd = '\r';
constexpr int kLongLengthBase = 95;

constexpr std::uint8_t toChar(std::size_t number) {
    return static_cast<std::uint8_t>(number + ' ');
}

constexpr std::uint8_t unChar(std::uint8_t character) {
    return static_cast<std::uint8_t>(character - ' ');
}

enum class PacketType : std::uint8_t {
    SendInit = 'S',
    Ack = 'Y',
    Nak = 'N',
    Error = 'E',
    FileName = 'F',
    Attributes = 'A',
    Data = 'D',
    EndOfFile = 'Z',
    EndOfTransmission = 'B',
};

// The value is also the number of check characters.
enum class CheckType : std::uint8_t { Sum6 = 1, Sum12 = 2, Crc16 = 3 };

struct KermitPacket {
    enum class Damage { None, Header, Block };

    // LEN, SEQ, TYPE and one check character.
    static constexpr std::size_t kMinSize = 4;

    // `bytes` runs from LEN through the check and has at least `kMinSize` bytes. A length field that disagrees with
    // them is damage. `sequence` and `type` are filled in even then; `data` points into `bytes`.
    static KermitPacket decode(cc::ByteView bytes, CheckType checkType);

    // From the mark through the end character.
    [[nodiscard]] cc::Bytes encode(CheckType checkType, std::uint8_t end) const;

    // The Z packet and some acknowledgements say something with their first character.
    [[nodiscard]] std::uint8_t status() const { return data.empty() ? 0 : data.front(); }

    PacketType type{};
    std::uint8_t sequence = 0;
    cc::ByteView data{};
    Damage damage = Damage::None;
};

}  // namespace cmb::hostinfra
