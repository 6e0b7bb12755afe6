// The fields and the control PDU that several management protocols have (docs/hs-bus.md).
// Every `decode` reads what follows the function code, and gives nothing if the PDU is too short.
#pragma once

#include <optional>

#include "cc/bytes.h"
#include "cmb/hsnwm/types.h"

namespace cmb::hsnwm {

inline Uid readUid(cc::ByteReader& reader) {
    const auto lower = reader.le<std::uint64_t>();
    return {reader.le<std::uint32_t>(), lower};
}

inline cc::ByteWriter& writeUid(cc::ByteWriter& writer, const Uid& uid) {
    return writer.le(uid.lower()).le(uid.upper());
}

// A range of at most 32 FIDs in 16 bits.
constexpr soc::Field kPackedFirst{10, 0};
constexpr soc::Field kPackedFurther{15, 11};
constexpr unsigned kMaxPackedFids = 32;
constexpr std::size_t kPackedRangeSize = 2;

inline FidRange readFidRange(cc::ByteReader& reader) {
    const auto packed = reader.le<std::uint16_t>();
    return FidRange::of(kPackedFirst.of(packed), kPackedFurther.of(packed) + 1);
}

inline cc::ByteWriter& writeFidRange(cc::ByteWriter& writer, const FidRange& range) {
    return writer.le(static_cast<std::uint16_t>(kPackedFirst(range.first) | kPackedFurther(range.size() - 1)));
}

template <typename Pdu>
std::optional<Pdu> ifComplete(const cc::ByteReader& reader, const Pdu& pdu) {
    return reader.ok() ? std::optional(pdu) : std::nullopt;
}

// Starts, stops or resets what a node sends periodically in node discovery or in route learning.
struct ControlPdu {
    static constexpr std::uint8_t kCode = 2;
    static constexpr std::uint8_t kReset = 1;
    // Any other value leaves the state as it is.
    enum class Command : std::uint8_t { Stop = 0, Start = 1 };

    // From behind the target.
    static std::optional<ControlPdu> decode(const Uid& target, cc::ByteReader& reader) {
        reader.skip(2);
        return ifComplete(reader, ControlPdu{target, reader.u8(), Command{reader.u8()}, reader.le<std::uint32_t>()});
    }

    void encode(cc::ByteWriter& writer) const {
        writeUid(writer.u8(kCode), target).fill(2, 0).u8(reset).u8(static_cast<std::uint8_t>(command)).le(intervalMs);
    }

    [[nodiscard]] bool isFor(const Uid& node) const { return target == node || target == UID_ALL_ONES; }

    Uid target;
    std::uint8_t reset = 0;
    Command command = Command::Stop;
    // 0 keeps the period.
    std::uint32_t intervalMs = 0;
};

}  // namespace cmb::hsnwm
