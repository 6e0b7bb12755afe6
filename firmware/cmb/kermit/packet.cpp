#include "cmb/kermit/packet.h"

#include <numeric>

#include "cc/crc.h"

namespace cmb::hostinfra {
namespace {

constexpr std::size_t kSequenceAndType = 2;
constexpr std::size_t kLongestShortBody = 92;
constexpr std::size_t kCheckedHeaderSize = 5;
constexpr unsigned kSixBits = 63;

cc::Bytes blockCheck(cc::ByteView bytes, CheckType type) {
    if (type == CheckType::Crc16) {
        const unsigned crc = cc::Crc16Kermit::of(bytes);
        return {toChar(crc >> 12), toChar(crc >> 6 & kSixBits), toChar(crc & kSixBits)};
    }
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0U);
    if (type == CheckType::Sum12) {
        return {toChar(sum >> 6 & kSixBits), toChar(sum & kSixBits)};
    }
    return {toChar((sum + (sum >> 6 & 3)) & kSixBits)};
}

std::uint8_t headerCheck(cc::ByteView bytes) {
    return blockCheck(bytes.first(kCheckedHeaderSize), CheckType::Sum6).front();
}

}  // namespace

KermitPacket KermitPacket::decode(cc::ByteView bytes, CheckType checkType) {
    cc::ByteReader reader(bytes);
    const std::size_t length = unChar(reader.u8());
    KermitPacket packet;
    packet.sequence = unChar(reader.u8());
    packet.type = PacketType{reader.u8()};

    std::size_t bodySize = length - kSequenceAndType;
    if (length == 0) {
        bodySize = std::size_t{unChar(reader.u8())} * kLongLengthBase;
        bodySize += unChar(reader.u8());
        if (const std::uint8_t check = reader.u8(); !reader.ok() || check != headerCheck(bytes)) {
            packet.damage = Damage::Header;
            return packet;
        }
    }

    const auto checkSize = static_cast<std::size_t>(checkType);
    if (bodySize != reader.remaining() || bodySize < checkSize ||
        !std::ranges::equal(bytes.last(checkSize), blockCheck(bytes.first(bytes.size() - checkSize), checkType))) {
        packet.damage = Damage::Block;
        return packet;
    }
    packet.data = reader.take(bodySize - checkSize);
    return packet;
}

cc::Bytes KermitPacket::encode(CheckType checkType, std::uint8_t end) const {
    const std::size_t bodySize = data.size() + static_cast<std::size_t>(checkType);
    const bool isLong = bodySize > kLongestShortBody;
    cc::Bytes bytes{kKermitMark, toChar(isLong ? 0 : bodySize + kSequenceAndType), toChar(sequence),
                    static_cast<std::uint8_t>(type)};
    const auto afterMark = [&] { return cc::ByteView(bytes).subspan(1); };
    if (isLong) {
        bytes.push_back(toChar(bodySize / kLongLengthBase));
        bytes.push_back(toChar(bodySize % kLongLengthBase));
        bytes.push_back(headerCheck(afterMark()));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    const cc::Bytes check = blockCheck(afterMark(), checkType);
    bytes.insert(bytes.end(), check.begin(), check.end());
    bytes.push_back(end);
    return bytes;
}

}  // namespace cmb::hostinfra
