/*
 * Turns file bytes into the data field of a packet and back, with prefixes for repeat counts, the
 * eighth bit and control characters. The encoder writes the prefixes in that order and the decoder
 * takes them off in the same order, so a change to one needs the same change in the other. The
 * encoder consumes its input as it goes, which lets a caller fill one packet after another from
 * the same view.
 */
#include "cmb/kermit/data_coding.h"

#include "cmb/kermit/packet.h"

namespace cmb::hostinfra {
namespace {

constexpr std::uint8_t kEighthBit = 0x80;
constexpr std::uint8_t kSevenBits = 0x7F;
constexpr std::uint8_t kControlBit = 0x40;
// Two equal plain bytes take two bytes as they are, but three with prefix and count.
constexpr std::size_t kShortestRun = 3;
// The count travels as one printable character: 94 + 32 is 126, '~', the last of them.
constexpr std::size_t kLongestRun = 94;

constexpr bool isControl(std::uint8_t byte) {
    return (byte & kSevenBits) < ' ' || (byte & kSevenBits) == kSevenBits;
}

// 1 unless a repeat count pays.
std::size_t leadingRun(cc::ByteView input) {
    std::size_t run = 1;
    while (run < std::min(input.size(), kLongestRun) && input[run] == input.front()) {
        ++run;
    }
    return run < kShortestRun ? 1 : run;
}

// With '&' agreed for the eighth bit, 0x8A becomes "&#J". Without it the result is '#' and 0xCA,
// because the control test looks at the low seven bits only.
void kermitEncodeByte(const KermitPrefixes& prefixes, std::uint8_t byte, cc::Bytes& field) {
    const std::uint8_t low = byte & kSevenBits;
    if (prefixes.eighthBitOn && byte != low) {
        field.push_back(prefixes.eighthBit);
        byte = low;
    }
    if (isControl(byte)) {
        field.push_back(prefixes.controlOut);
        byte ^= kControlBit;
    } else if (low == prefixes.controlOut || (prefixes.eighthBitOn && low == prefixes.eighthBit) ||
               (prefixes.repeatOn && low == prefixes.repeat)) {
        field.push_back(prefixes.controlOut);
    }
    field.push_back(byte);
}

}  // namespace

cc::Bytes fillDataField(const KermitPrefixes& prefixes, cc::ByteView& input, std::size_t limit) {
    cc::Bytes field;
    while (!input.empty()) {
        const std::size_t sizeBefore = field.size();
        const std::size_t run = prefixes.repeatOn ? leadingRun(input) : 1;
        if (run > 1) {
            field.push_back(prefixes.repeat);
            field.push_back(toChar(run));
        }
        kermitEncodeByte(prefixes, input.front(), field);
        if (field.size() > limit) {
            // A sequence is never split between packets: its bytes are taken back and its input
            // stays for the next call. If not even the first sequence fits, the field comes back
            // empty.
            field.resize(sizeBefore);
            break;
        }
        input = input.subspan(run);
    }
    return field;
}

bool kermitDecodeData(const KermitPrefixes& prefixes, cc::ByteView field,
                      const std::function<bool(std::uint8_t)>& output) {
    for (cc::ByteReader reader(field); reader.remaining() > 0;) {
        std::uint8_t byte = reader.u8();
        unsigned count = 1;
        if (prefixes.repeatOn && byte == prefixes.repeat) {
            count = unChar(reader.u8());
            byte = reader.u8();
        }
        std::uint8_t highBit = 0;
        if (prefixes.eighthBitOn && byte == prefixes.eighthBit) {
            highBit = kEighthBit;
            byte = reader.u8() & kSevenBits;
        }
        if (byte == prefixes.controlIn) {
            byte = reader.u8();
            // "#J" gives 0x0A. In "##" the flipped second byte would be 'c', no control character,
            // so the '#' stands for itself.
            if (isControl(byte ^ kControlBit)) {
                byte ^= kControlBit;
            }
        }
        // Checked once per sequence, before any output: a sequence that is cut off puts out
        // nothing, but the bytes before it are already out.
        if (!reader.ok()) {
            return false;
        }
        for (; count > 0; --count) {
            if (!output(byte | highBit)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace cmb::hostinfra
