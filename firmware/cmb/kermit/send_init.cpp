#include "cmb/kermit/send_init.h"

namespace cmb::hostinfra {
namespace {

enum Field : std::size_t { kMaxl, kTime, kNpad, kPadc, kEol, kQctl, kQbin, kChkt, kRept, kCapas };

constexpr std::size_t kLongestShortPacket = 94;
constexpr std::size_t kAskedTimeout = 40;
constexpr std::uint8_t kNoPadding = '@';
constexpr std::uint8_t kUsualEighthBitPrefix = '&';
constexpr std::uint8_t kCrcThroughout = '5';
constexpr std::uint8_t kMoreCapabilities = 1;
constexpr std::size_t kShortestLongLength = 10;
constexpr std::size_t kDefaultLongLength = 60;
// Room for any encoded byte and for a short name. With less, an empty data field would pass for the end of the file.
constexpr std::size_t kSmallestSendMaximum = 20;

constexpr bool isPrefix(std::uint8_t character) {
    return (character >= '!' && character <= '>') || (character >= '`' && character <= '~');
}

void takeEighthBitPrefix(std::uint8_t character, KermitSettings& settings, KermitPrefixes& prefixes) {
    prefixes.eighthBit = character == KermitPrefixes::kAgreed && settings.parity ? kUsualEighthBitPrefix : character;
    if (isPrefix(prefixes.eighthBit)) {
        settings.parity = true;
        prefixes.eighthBitOn = true;
    }
}

CheckType checkTypeOf(std::uint8_t digit) {
    return digit >= '1' && digit <= '3' ? static_cast<CheckType>(digit - '0') : CheckType::Sum6;
}

void takeCapabilities(cc::ByteReader reader, KermitParameters& parameters) {
    std::uint8_t offered = unChar(reader.u8());
    parameters.capabilities &= offered;
    while ((offered & kMoreCapabilities) != 0) {
        offered = unChar(reader.u8());
    }

    const std::uint8_t window = unChar(reader.u8());
    if (reader.ok() && (parameters.capabilities & KermitParameters::kSlidingWindows) != 0) {
        parameters.window = std::clamp<std::uint8_t>(window, 1, KermitParameters::kLargestWindow);
        if (parameters.retryLimit < parameters.window) {
            parameters.retryLimit = parameters.window + 1;
        }
    }

    std::size_t length = std::size_t{unChar(reader.u8())} * kLongLengthBase;
    length += unChar(reader.u8());
    if (reader.ok() && (parameters.capabilities & KermitParameters::kLongPackets) != 0) {
        parameters.sendMaximum = length < kShortestLongLength ? kDefaultLongLength : length;
    }
}

}  // namespace

cc::Bytes kermitBuildSendInit(const KermitSettings& settings, KermitParameters& parameters) {
    KermitPrefixes& prefixes = parameters.prefixes;
    if (prefixes.eighthBit == KermitPrefixes::kAgreed && settings.parity) {
        prefixes.eighthBit = kUsualEighthBitPrefix;
    }
    const auto checkDigit = static_cast<std::uint8_t>('0' + static_cast<int>(settings.checkType));
    return {toChar(kLongestShortPacket),
            toChar(kAskedTimeout),
            toChar(0),
            kNoPadding,
            toChar(kKermitEnd),
            prefixes.controlOut,
            prefixes.eighthBit,
            settings.forceCrc ? kCrcThroughout : checkDigit,
            prefixes.repeat,
            toChar(parameters.capabilities),
            toChar(parameters.window),
            toChar(KermitParameters::kLongestPacket / kLongLengthBase),
            toChar(KermitParameters::kLongestPacket % kLongLengthBase)};
}

void kermitParseSendInit(cc::ByteView data, KermitSettings& settings, KermitParameters& parameters) {
    const auto has = [&](Field field) { return field < data.size(); };
    if (has(kMaxl)) {
        parameters.sendMaximum = unChar(data[kMaxl]);
    }
    if (has(kEol)) {
        parameters.sendEnd = unChar(data[kEol]);
    }
    if (has(kQctl)) {
        parameters.prefixes.controlIn = data[kQctl];
    }
    if (has(kQbin)) {
        takeEighthBitPrefix(data[kQbin], settings, parameters.prefixes);
    }
    if (has(kChkt)) {
        settings.checkType = settings.forceCrc ? CheckType::Crc16 : checkTypeOf(data[kChkt]);
    }
    if (has(kRept) && isPrefix(data[kRept])) {
        parameters.prefixes.repeat = data[kRept];
        parameters.prefixes.repeatOn = true;
    }
    if (has(kCapas)) {
        takeCapabilities(cc::ByteReader(data.subspan(kCapas)), parameters);
    }
    parameters.sendMaximum = std::clamp(parameters.sendMaximum, kSmallestSendMaximum, KermitParameters::kLongestPacket);
}

bool asksForCrcThroughout(cc::ByteView data) {
    return kChkt < data.size() && data[kChkt] == kCrcThroughout;
}

}  // namespace cmb::hostinfra
