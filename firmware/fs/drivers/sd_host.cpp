/*
 * Polls the controller through one command at a time. execute() passes the command to exchange(),
 * which waits for free lines, sets up DMA if there is data, writes the command register last and
 * then gathers events until the command and its data have ended. One Events object covers both
 * phases, because status bits are cleared as they are read and the data may end before anyone asks
 * about it. After any failure the lines are reset, so the next command does not inherit a stuck
 * one. resetAndPowerUp() must run before setClock(), since a full reset also wipes the clock
 * settings.
 */
#include "fs/drivers/sd_host.h"

#include "fs/port/failure.h"
#include "soc/cache.h"
#include "soc/global_timer.h"
#include "soc/gpio.h"
#include "soc/register.h"

namespace fs::sd {

bool isCardPresent() {
    constexpr soc::GpioPin kCardDetect(9);
    // The pin reads low while a card is in the socket.
    return !kCardDetect.read();
}

namespace host {
namespace {

using namespace std::chrono_literals;
using soc::bit;
using soc::Field;
using soc::Register;

constexpr std::uint32_t kBase = 0xE0100000;
constexpr Register kDmaAddress(kBase + 0x00);
constexpr Register kArgument(kBase + 0x08);
constexpr Register kResponse(kBase + 0x10);

constexpr Register kBlocks(kBase + 0x04);
constexpr Field kBlockCount{31, 16};
constexpr std::uint32_t kDmaBoundary512KiB = 0x7000;

constexpr Register kCommand(kBase + 0x0C);
constexpr std::uint32_t kUseDma = bit(0);
constexpr std::uint32_t kCountedBlocks = bit(1) | bit(5);
constexpr std::uint32_t kFromCard = bit(4);
constexpr std::uint32_t kLongResponse = 0x10000;
constexpr std::uint32_t kShortResponse = 0x20000;
constexpr std::uint32_t kBusyResponse = 0x30000;
constexpr std::uint32_t kCheckCrc = bit(19);
constexpr std::uint32_t kCheckIndex = bit(20);
constexpr std::uint32_t kHasData = bit(21);
constexpr Field kIndex{29, 24};

constexpr Register kPresentState(kBase + 0x24);
constexpr std::uint32_t kCommandInhibit = bit(0);
constexpr std::uint32_t kDataInhibit = bit(1);
constexpr std::uint32_t kDataLine0 = bit(20);

constexpr Register kHostControl(kBase + 0x28);
constexpr std::uint32_t kLed = bit(0);
constexpr std::uint32_t kFourBitBus = bit(1);
constexpr std::uint32_t kHighSpeed = bit(2);
constexpr std::uint32_t kPowerOn = bit(8);
constexpr std::uint32_t kSupply3V3 = 0xE00;

constexpr Register kClockControl(kBase + 0x2C);
constexpr std::uint32_t kInternalClock = bit(0);
constexpr std::uint32_t kClockStable = bit(1);
constexpr std::uint32_t kCardClock = bit(2);
// Holds half the divisor: 0 passes the base clock undivided, 1 halves it, and 128 divides it by
// 256.
constexpr Field kHalfDivisor{15, 8};
constexpr std::uint32_t kLongestDataTimeout = 0xE0000;
constexpr std::uint32_t kResetAll = bit(24);
constexpr std::uint32_t kResetLines = bit(25) | bit(26);

constexpr Register kStatus(kBase + 0x30);
constexpr Register kStatusEnable(kBase + 0x34);
constexpr std::uint32_t kCommandComplete = bit(0);
constexpr std::uint32_t kTransferComplete = bit(1);
constexpr std::uint32_t kDmaPaused = bit(3);
constexpr std::uint32_t kCommandTimeout = bit(16);
constexpr std::uint32_t kDataTimeout = bit(20);
constexpr std::uint32_t kCommandErrors = 0x008F0000;
constexpr std::uint32_t kDataErrors = 0x00F00000;
constexpr std::uint32_t kCommandEvents = kCommandComplete | kCommandErrors;
constexpr std::uint32_t kAllEvents = kCommandEvents | kTransferComplete | kDmaPaused | kDataErrors;

constexpr Register kCapabilities(kBase + 0x40);
constexpr Field kBaseClockMHz{13, 8};
constexpr std::uint32_t kHighSpeedSupport = bit(21);

constexpr std::uint32_t kDefaultBaseClockHz = 50'000'000;
constexpr std::uint32_t kLargestDivisor = 256;
constexpr auto kEventLimit = 10s;
constexpr auto kSettlingLimit = 150ms;

// All that the controller has reported since a command began: one look may show its end and that of its data.
class Events {
public:
    [[nodiscard]] bool any(std::uint32_t events) const { return (mSeen & events) != 0; }

    // Returns when one of the events has been seen, even if an earlier call collected it. When the
    // limit runs out it records timeoutEvent as though the controller had reported it, so callers
    // test for both kinds of timeout in one way.
    void await(std::uint32_t events, std::uint32_t timeoutEvent) {
        if (!soc::pollUntil(kEventLimit, [&] { return (collect() & events) != 0; })) {
            mSeen |= timeoutEvent;
        }
    }

private:
    std::uint32_t collect() {
        const std::uint32_t status = kStatus.read();
        // Status bits are cleared by writing ones. Writing back just what was read keeps an event
        // that arrives in between for the next look.
        kStatus.write(status);
        mSeen |= status;
        // SDMA stops at each 512 KiB boundary and goes on once the address register is written.
        // The register already holds the next address, so writing back its own value resumes the
        // transfer. After the transfer is complete there is nothing to resume.
        if ((status & kDmaPaused) != 0 && !any(kTransferComplete)) {
            kDmaAddress.write(kDmaAddress.read());
        }
        return mSeen;
    }

    std::uint32_t mSeen = 0;
};

// False if some of the bits are still set when the settling limit runs out.
bool awaitClear(Register where, std::uint32_t bits) {
    return soc::pollUntil(kSettlingLimit, [&] { return !where.anySet(bits); });
}

// Should the lines stay stuck, the next command finds them inhibited.
void abandonCommand() {
    kClockControl.setBits(kResetLines);
    awaitClear(kClockControl, kResetLines);
    kBlocks.write(0);
}

std::uint32_t responseBits(Response response) {
    switch (response) {
        case Response::None: return 0;
        case Response::Unchecked: return kShortResponse;
        // A long response carries no command index, so only its CRC can be checked.
        case Response::Register: return kLongResponse | kCheckCrc;
        case Response::StatusBusy: return kBusyResponse | kCheckCrc | kCheckIndex;
        default: return kShortResponse | kCheckCrc | kCheckIndex;
    }
}

// Returns the transfer mode for the command register.
std::uint32_t prepareDma(Payload payload) {
    const cc::ByteView bytes = payload.bytes();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // Data shorter than a sector goes as one block of its own size: 64 bytes give one block of 64,
    // while 4096 bytes give eight of 512. The size must not be zero, as it would become the
    // divisor below; exchange() calls this only when there is data.
    const std::uint32_t blockSize = std::min(size, kSectorSize);
    // Outgoing data must reach memory before the controller fetches it. For incoming data the
    // cached lines are dropped, so that none is written back over what the controller stores.
    if (payload.in.empty()) {
        soc::cleanDataCache(bytes.data(), size);
    } else {
        soc::invalidateDataCache(payload.in.data(), size);
    }
    kDmaAddress.write(soc::busAddress(bytes.data()));
    kBlocks.write(kBlockCount(size / blockSize) | kDmaBoundary512KiB | blockSize);
    return kHasData | kUseDma | (size > kSectorSize ? kCountedBlocks : 0) | (payload.in.empty() ? 0 : kFromCard);
}

// A transfer can complete although a block failed its CRC.
Outcome process_dma(Events& events, Payload payload) {
    events.await(kTransferComplete | kDataErrors, kDataTimeout);
    // The processor may have fetched lines of the buffer ahead of time while the transfer ran, so
    // they are dropped again before anyone reads the data.
    if (!payload.in.empty()) {
        soc::invalidateDataCache(payload.in.data(), payload.in.size());
    }
    return events.any(kDataErrors) ? Outcome::Failed : Outcome::Done;
}

Reply exchange(Command command, std::uint32_t argument, Payload payload) {
    const bool hasData = !payload.bytes().empty();
    // Only a command with data needs the data lines, so a status request can go out while they are
    // still in use.
    if (!awaitClear(kPresentState, kCommandInhibit | (hasData ? kDataInhibit : 0))) {
        return {Outcome::Failed};
    }
    // Events left from an earlier command would be taken for this one's, so they are cleared
    // before the command starts.
    kStatus.write(kAllEvents);
    kStatusEnable.write(hasData ? kAllEvents : kCommandEvents);
    const std::uint32_t mode = hasData ? prepareDma(payload) : 0;
    kArgument.write(argument);
    // Writing this register starts the command. The DMA address, block register and argument must
    // be in place by then.
    kCommand.write(kIndex(command.index) | responseBits(command.response) | mode);

    Events events;
    events.await(kCommandEvents, kCommandTimeout);
    if (events.any(kCommandErrors)) {
        // Only silence counts as NoResponse; a damaged response is Failed. Card setup relies on
        // the difference to recognise an old card.
        return {events.any(kCommandTimeout) ? Outcome::NoResponse : Outcome::Failed};
    }
    const std::array words{kResponse[0].read(), kResponse[1].read(), kResponse[2].read(), kResponse[3].read()};
    // The response words are returned even when the data failed, so the link can still count the
    // errors that the card reported.
    return {hasData ? process_dma(events, payload) : Outcome::Done, words};
}

}  // namespace

void resetAndPowerUp() {
    kStatusEnable.write(0);
    kStatus.write(kAllEvents);
    kClockControl.write(kResetAll);
    require(awaitClear(kClockControl, kResetAll), kIoError);
    // This write also drops the bus back to one line and normal speed. The voltage is selected
    // before the power bit is set.
    kHostControl.write(kSupply3V3);
    kHostControl.setBits(kPowerOn | kLed);
}

void setClock(std::uint32_t highestHz) {
    const std::uint32_t statedHz = kCapabilities.read(kBaseClockMHz) * 1'000'000;
    const std::uint32_t baseHz = statedHz != 0 ? statedHz : kDefaultBaseClockHz;
    std::uint32_t divisor = 1;
    // Doubles the divisor until the clock is no faster than asked. From 50 MHz, a limit of 400 kHz
    // gives 128 and thus 390,625 Hz; a limit of 25 MHz gives 2.
    while (baseHz / divisor > highestHz && divisor < kLargestDivisor) {
        divisor *= 2;
    }
    // The card's clock is off while the divisor changes and returns only once the internal clock
    // is stable, so the card sees no irregular pulses.
    kClockControl.clearBits(kCardClock);
    kClockControl.write(kLongestDataTimeout | kHalfDivisor(divisor / 2) | kInternalClock);
    require(soc::pollUntil(kSettlingLimit, [] { return kClockControl.anySet(kClockStable); }), kIoError);
    kClockControl.setBits(kCardClock);
}

void useFourBitBus() {
    kHostControl.setBits(kFourBitBus);
}

bool supportsHighSpeed() {
    return kCapabilities.anySet(kHighSpeedSupport);
}

void useHighSpeed() {
    kHostControl.setBits(kHighSpeed);
}

bool isCardBusy() {
    return !kPresentState.anySet(kDataLine0);
}

Reply execute(Command command, std::uint32_t argument, Payload payload) {
    const Reply reply = exchange(command, argument, payload);
    if (!reply) {
        abandonCommand();
    }
    return reply;
}

}  // namespace host
}  // namespace fs::sd
