/*
 * Walks a card through identification and fills in its properties on the way. The order follows
 * the card's states: reset, power-up, identification and address at a slow clock, then the
 * card-specific data, selection, and the registers that arrive as data blocks. CardRegister lets
 * fields be named by the bit positions that the SD specification uses, whatever way the register
 * was received. Each step throws through the link if the card does not cooperate, so a returned
 * CardProperties is complete.
 */
#include "fs/drivers/sd_setup.h"

#include <limits>

#include "fs/port/failure.h"
#include "fs/volume/sector_buffer.h"
#include "soc/register.h"

namespace fs::sd {
namespace {

using soc::bit;
using soc::Field;

constexpr std::uint32_t kIdentificationHz = 400'000;
constexpr std::uint32_t kTransferHz = 25'000'000;

constexpr std::uint32_t kVoltageAndPattern = 0x1AA;
constexpr Field kPattern{7, 0};
constexpr std::uint32_t kVoltageWindow = 0x000C0000;
constexpr std::uint32_t kHighCapacity = bit(30);
constexpr std::uint32_t kPoweredUp = bit(31);
constexpr unsigned kMostPowerUpRounds = 100;
constexpr Field kRelativeAddress{31, 16};
constexpr std::uint32_t kFourBits = 2;
constexpr std::uint32_t kSwitchToHighSpeed = 0x80FFFFF1;

// The card-specific data.
constexpr Field kStructure{127, 126};
constexpr Field kBlockLengthExponent{83, 80};
constexpr Field kStandardSize{73, 62};
constexpr Field kSizeExponent{49, 47};
constexpr Field kHighCapacitySize{69, 48};
constexpr Field kEraseSize{45, 39};
constexpr Field kWriteProtection{13, 12};
constexpr std::uint64_t kHighCapacityUnit = 512 * 1024;

// The configuration register.
constexpr std::size_t kConfigurationSize = 8;
constexpr Field kPhysicalVersion{59, 56};
constexpr Field kBlockCountSupport{33, 33};

// The SD status, and the status of a switch.
constexpr std::size_t kStatusSize = 64;
constexpr Field kDiscardSupport{313, 313};
constexpr Field kAccessMode{379, 376};
constexpr std::uint32_t kHighSpeedMode = 1;

// A register of the card, with its most significant byte first.
struct CardRegister {
    cc::Bytes bytes;

    // Bit 0 is the lowest bit of the last byte. In a 16-byte register, bits 127 to 126 are the top
    // two of bytes[0]; in an 8-byte one, bit 33 is bit 1 of bytes[3]. The field must lie within
    // the register and be at most 32 bits wide.
    std::uint32_t operator[](Field field) const {
        std::uint32_t value = 0;
        for (unsigned position = field.low; position <= field.high; ++position) {
            value |= (bytes[bytes.size() - 1 - position / 8] >> position % 8 & 1U) << (position - field.low);
        }
        return value;
    }
};

CardRegister readSpecificData(Link& link) {
    const Reply reply = link.sendWithRetries(kSendSpecificData, link.address());
    cc::Bytes bytes(sizeof reply.words);
    cc::ByteWriter writer(bytes);
    // The words come least significant first, so they are walked backwards to put the most
    // significant byte in front.
    for (auto word = reply.words.rbegin(); word != reply.words.rend(); ++word) {
        writer.be(*word);
    }
    // The controller drops the CRC byte, which moves all others down.
    std::rotate(bytes.begin(), bytes.begin() + 1, bytes.end());
    // The unused top byte now stands last, in place of the CRC, so the field positions fit again.
    return {bytes};
}

CardRegister readRegister(Link& link, Command command, std::uint32_t argument, std::size_t size) {
    SectorBuffer buffer(kStatusSize);
    const cc::ByteSpan bytes = buffer.bytes().first(size);
    link.sendWithRetries(command, argument, {.in = bytes});
    // The result is a copy, because the buffer ends with this function.
    return {{bytes.begin(), bytes.end()}};
}

// A version 1 card does not know the question.
bool resetAndAskForVersion2(Link& link) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        link.sendWithRetries(kGoIdle);
        // Sent without retries, since silence is a valid answer here. A damaged reply or a wrong
        // echo of the pattern gets one more round, beginning with a reset.
        const Reply reply = link.send(kSendInterfaceCondition, kVoltageAndPattern);
        if (reply.outcome == Outcome::NoResponse) {
            return false;
        }
        if (reply && kPattern.of(reply.word()) == kPattern.of(kVoltageAndPattern)) {
            return true;
        }
    }
    fail(kIoError);
}

// True for a card of high capacity.
bool awaitPowerUp(Link& link, std::uint32_t offer) {
    for (unsigned round = 0; round < kMostPowerUpRounds; ++round) {
        const std::uint32_t conditions = link.sendWithRetries(kSendOperatingCondition, offer).word();
        if ((conditions & kPoweredUp) != 0) {
            // High capacity counts only if it was also offered, which happens only for a card that
            // answered the version 2 question.
            return (conditions & offer & kHighCapacity) != 0;
        }
        pauseForCard();
    }
    fail(kIoError);
}

std::uint32_t sectorCountOf(const CardRegister& data, bool byteAddressed) {
    require(data[kStructure] <= 1, kIoError);
    // Both sizes are stored less one. In the older layout a size of 3751 with exponents 7 and 9
    // gives 3752 << 18 bytes, or 1,921,024 sectors. In the newer one each unit is 1024 sectors.
    // The 64-bit operands keep the byte count from overflowing.
    const std::uint64_t size = data[kStructure] == 0 ? (data[kStandardSize] + std::uint64_t{1})
                                                           << (data[kSizeExponent] + 2 + data[kBlockLengthExponent])
                                                     : (data[kHighCapacitySize] + 1) * kHighCapacityUnit;
    // No sector may lie beyond what a command's argument can name.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    // A byte-addressed card is cut at 8,388,608 sectors, as the last of them starts at byte
    // 4,294,966,784, which still fits in 32 bits.
    return static_cast<std::uint32_t>(
        std::min(size / kSectorSize, byteAddressed ? kLargest / kSectorSize + 1 : kLargest));
}

void speedUpBus(Link& link, bool cardCanSwitch) {
    // The card changes its bus width first and the controller follows only if that succeeded;
    // otherwise the two would disagree on the lines in use.
    link.sendWithRetries(kSetBusWidth, kFourBits);
    host::useFourBitBus();
    // The switch is requested only if both sides can do it, and the controller follows only when
    // the card's answer confirms the new mode.
    if (cardCanSwitch && host::supportsHighSpeed() &&
        readRegister(link, kSwitchFunction, kSwitchToHighSpeed, kStatusSize)[kAccessMode] == kHighSpeedMode) {
        host::useHighSpeed();
    }
    host::setClock(kTransferHz);
}

}  // namespace

CardProperties sd_config(Link& link) {
    host::resetAndPowerUp();
    host::setClock(kIdentificationHz);
    pauseForCard();

    CardProperties card;
    // After a reset the card has no address yet, and application commands sent before it gets one
    // must carry zero.
    link.setAddress(0);
    // The argument is evaluated first, so the card is reset and asked for its version before
    // power-up is polled.
    card.byteAddressed = !awaitPowerUp(link, kVoltageWindow | (resetAndAskForVersion2(link) ? kHighCapacity : 0));
    link.sendWithRetries(kSendIdentification);
    link.setAddress(link.sendWithRetries(kSendAddress).word() & kRelativeAddress.mask());

    // A card gives this register only while it is not selected, so it must be read before kSelect.
    const CardRegister data = readSpecificData(link);
    card.sectorCount = sectorCountOf(data, card.byteAddressed);
    card.eraseUnit = data[kEraseSize] + 1;
    card.writeProtected = data[kWriteProtection] != 0;

    link.sendWithRetries(kSelect, link.address());
    // The following registers arrive as data blocks, which the card sends only in the transfer
    // state.
    link.enterTransferState();
    const CardRegister configuration = readRegister(link, kSendConfiguration, 0, kConfigurationSize);
    card.takesBlockCount = configuration[kBlockCountSupport] != 0;
    card.discards = readRegister(link, kSendSdStatus, 0, kStatusSize)[kDiscardSupport] != 0;
    speedUpBus(link, configuration[kPhysicalVersion] != 0);
    return card;
}

}  // namespace fs::sd
