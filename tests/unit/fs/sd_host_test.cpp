// What QEMU's SD host and card never do is tested here: a damaged block, a command that fails once, a line that never
// completes, and cards that it cannot be (one that says it takes CMD23, one whose data says it is write-protected).
#include "fs/drivers/sd_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "fs/drivers/sd_card.h"
#include "fs/port/failure.h"
#include "sim/devices/gpio.h"
#include "sim/native/native_machine.h"

namespace {

using fs::sd::Outcome;

// The events that the controller reports for a command, and for its data.
constexpr std::uint32_t kBothComplete = 0x3;
constexpr std::uint32_t kCommandComplete = 0x1;
// Both command errors share bit 15 and add one of their own, bit 16 for the time-out and bit 17
// for the CRC. The data error below has bit 21 alone.
constexpr std::uint32_t kCommandTimeout = 0x18000;
constexpr std::uint32_t kCommandCrcError = 0x28000;
constexpr std::uint32_t kDataCrcError = 0x200000;
constexpr std::uint32_t kNothing = 0;

// An application command, as the host sees it: its index after a CMD55.
constexpr std::uint32_t application(std::uint32_t index) {
    // A command index has 6 bits, so 0x100 keeps the two kinds apart: CMD23 is 0x17 and ACMD23 is
    // 0x117, each with its own planned events, responses and contents.
    return 0x100 | index;
}

// Ends every command at once, with the events and the response words that the test gives for that command (a card in
// the transfer state, ready for data, when it gives none). A data command from the card brings the test's bytes, or
// zeros. It records what was sent.
struct InstantHost final : sim::Device {
    static constexpr std::uint32_t kDmaAddress = 0x00;
    static constexpr std::uint32_t kBlocks = 0x04;
    static constexpr std::uint32_t kArgument = 0x08;
    static constexpr std::uint32_t kCommand = 0x0C;
    static constexpr std::uint32_t kResponse = 0x10;
    static constexpr std::uint32_t kPresentState = 0x24;
    static constexpr std::uint32_t kClockControl = 0x2C;
    static constexpr std::uint32_t kStatus = 0x30;
    static constexpr std::uint32_t kDataLine0High = 1U << 20;
    static constexpr std::uint32_t kClockStable = 0x2;
    static constexpr std::uint32_t kLineResets = 0x06000000;
    static constexpr std::uint32_t kFromCard = 0x10;
    static constexpr std::uint32_t kHasData = 1U << 21;

    struct Sent {
        std::uint32_t command;
        std::uint32_t argument;
    };

    // The board keeps a reference to this device, and the device one to the board, so a test
    // declares the machine first and leaves the host where it is.
    explicit InstantHost(sim::NativeMachine& board) : machine(board) { board.map(0xE0100000, 0x1000, *this); }

    std::uint32_t read(std::uint32_t offset) override {
        switch (offset) {
            case kStatus:
                // Each look takes a while, so that a wait of seconds is soon over.
                soc::host::advanceClock(std::chrono::microseconds(100));
                return status;
            case kPresentState: return kDataLine0High;
            case kClockControl: return kClockStable;
            // The four response words lie at 0x10 to 0x1F; any other register reads as zero.
            default: return offset >= kResponse && offset < kResponse + 16 ? response[(offset - kResponse) / 4] : 0;
        }
    }

    void write(std::uint32_t offset, std::uint32_t value) override {
        switch (offset) {
            case kDmaAddress: dmaAddress = value; break;
            case kBlocks: blocks = value; break;
            case kArgument: argument = value; break;
            case kCommand: execute(value); break;
            // Writing a one clears that event: with status 0x3, writing 0x1 leaves 0x2.
            case kStatus: status &= ~value; break;
            // Counts only writes that ask for both resets at once, the command line's and the data
            // line's.
            case kClockControl: lineResets += (value & kLineResets) == kLineResets; break;
            default: break;
        }
    }

    void reset() override {}

    void execute(std::uint32_t value) {
        const std::uint32_t index = value >> 24 & 0x3F;
        const std::uint32_t command = expectsApplication ? application(index) : index;
        // Only a plain CMD55 makes the next command an application command. So 55, 41, 13 is
        // recorded as 55, 0x129, 13.
        expectsApplication = index == 55 && command == 55;
        sent.push_back({command, argument});
        // Called before the outcome is chosen, so a test can still change the events or take the
        // card out for this very command.
        if (onCommand) {
            onCommand(command);
        }
        auto& planned = events[command];
        // A planned value replaces the default completely, so a planned kNothing leaves the status
        // at 0 and the driver waiting. Without a plan, a command with data gets 0x3 and any other
        // 0x1.
        status = planned.empty() ? kCommandComplete | ((value & kHasData) != 0 ? kBothComplete : 0) : planned.front();
        if (!planned.empty()) {
            planned.pop_front();
        }
        const auto given = responses.find(command);
        response = given != responses.end() ? given->second : std::array<std::uint32_t, 4>{kTransferAndReady};
        // Bytes are delivered only when the status has the data-complete bit, so a command planned
        // to time out leaves the buffer untouched.
        if ((value & kHasData) != 0 && (value & kFromCard) != 0 && (status & 0x2) != 0) {
            // The block count is in the upper 16 bits and the block size in the low 12, so
            // 0x00020200 makes 2 * 512 = 1024 bytes. A count of 0 is taken as one block.
            std::vector<std::uint8_t> bytes((blocks >> 16 == 0 ? 1 : blocks >> 16) * (blocks & 0xFFF));
            const std::vector<std::uint8_t>& content = contents[command];
            // Content shorter than the transfer is followed by zeros, and longer content is cut.
            std::copy_n(content.begin(), std::min(content.size(), bytes.size()), bytes.begin());
            machine.writeMemory(dmaAddress, bytes);
        }
    }

    // The commands sent, without those that only check the card's state.
    [[nodiscard]] std::vector<std::uint32_t> commands() const {
        std::vector<std::uint32_t> indices;
        for (const Sent& one : sent) {
            // Application commands stay in the list as 0x100 plus their index; only the CMD55
            // before them is left out.
            if (one.command != 13 && one.command != 55) {
                indices.push_back(one.command);
            }
        }
        return indices;
    }

    // In the SD card status, 0x800 is state 4 (transfer) in bits 9 to 12 and 0x100 is the
    // ready-for-data bit.
    static constexpr std::uint32_t kTransferAndReady = 0x900;

    sim::NativeMachine& machine;
    // Each entry is used up by one command, in order, and an empty queue means success. Responses
    // and contents, in contrast, stay until a test changes them.
    std::map<std::uint32_t, std::deque<std::uint32_t>> events;
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> responses;
    std::map<std::uint32_t, std::vector<std::uint8_t>> contents;
    std::vector<Sent> sent;
    std::function<void(std::uint32_t command)> onCommand;
    std::uint32_t status = 0;
    std::array<std::uint32_t, 4> response{};
    std::uint32_t dmaAddress = 0;
    std::uint32_t blocks = 0;
    std::uint32_t argument = 0;
    unsigned lineResets = 0;
    bool expectsApplication = false;
};

TEST(SdHost, ATransferThatCompletesWithACrcErrorHasFailed) {
    sim::NativeMachine machine;
    InstantHost host(machine);
    alignas(32) static std::uint8_t sector[fs::sd::kSectorSize];

    host.events[17] = {kBothComplete};
    EXPECT_EQ(fs::sd::host::execute({17}, 0, {.in = sector}).outcome, fs::sd::Outcome::Done);
    // The completion bits are set here too, so a driver that looked only for them would accept the
    // damaged block.
    host.events[17] = {kBothComplete | kDataCrcError};
    EXPECT_EQ(fs::sd::host::execute({17}, 0, {.in = sector}).outcome, fs::sd::Outcome::Failed);
}

TEST(SdHost, ACommandOrDataThatNeverEndsTimesOutAndFreesTheLines) {
    struct Case {
        std::uint32_t events;
        bool withData;
        Outcome outcome;
    };
    // Silence and a time-out count as no response. A damaged answer, or an answer whose data does
    // not follow, is a failure, because a card was there to reply.
    constexpr Case kCases[] = {
        {kNothing, false, Outcome::NoResponse},     {kCommandTimeout, false, Outcome::NoResponse},
        {kCommandCrcError, false, Outcome::Failed}, {kNothing, true, Outcome::NoResponse},
        {kCommandComplete, true, Outcome::Failed},  // the data never comes
    };
    sim::NativeMachine machine;
    InstantHost host(machine);
    alignas(32) static std::uint8_t sector[fs::sd::kSectorSize];
    for (const Case& given : kCases) {
        SCOPED_TRACE(testing::Message() << given.events << (given.withData ? " with data" : ""));
        host.events[17] = {given.events};
        host.lineResets = 0;
        const fs::sd::Payload payload = given.withData ? fs::sd::Payload{.in = sector} : fs::sd::Payload{};
        const auto started = machine.now();
        EXPECT_EQ(fs::sd::host::execute({17}, 0, payload).outcome, given.outcome);
        // Each of these endings must reset both lines exactly once.
        EXPECT_EQ(host.lineResets, 1U);
        // This is simulated time, moved on by 100 microseconds at each look at the status, so 11
        // seconds are at most 110,000 looks.
        EXPECT_LE(machine.now() - started, std::chrono::seconds(11));
        host.events[17] = {};
        // With no event planned, the same command must now succeed, which shows that the failure
        // left the controller usable.
        EXPECT_EQ(fs::sd::host::execute({17}, 0, payload).outcome, Outcome::Done);
    }
}

// The socket holds a card until the test takes it out.
struct Socket {
    explicit Socket(sim::NativeMachine& board) : gpio(board) {
        // The pin reads high when the socket is empty. The lambda holds this object's address, so
        // a Socket must not be copied or moved once it is connected.
        gpio.connectInput(9, [this] { return !holdsCard; });
    }

    sim::Gpio gpio;
    bool holdsCard = true;
};

TEST(SdLink, RetriesOnlyUntilTheCardAnswersOrStaysSilent) {
    struct Case {
        std::vector<std::uint32_t> failures;
        int error;
    };
    const std::vector<std::uint32_t> k63Failures(63, kCommandCrcError);
    // Two limits are tried. Four time-outs in a row end the retries, but a CRC error in between
    // starts that run afresh, so three, a CRC error and two more still succeed. 64 attempts are
    // the limit in total: after 63 failures the last one may succeed, while 64 failures give
    // kIoError.
    const Case kCases[] = {
        {{kCommandCrcError}, 0},
        {{kCommandTimeout, kCommandTimeout, kCommandTimeout}, 0},
        {{kCommandTimeout, kCommandTimeout, kCommandTimeout, kCommandCrcError, kCommandTimeout, kCommandTimeout}, 0},
        {{kCommandTimeout, kCommandTimeout, kCommandTimeout, kCommandTimeout}, fs::kTimedOut},
        {k63Failures, 0},
        {std::vector<std::uint32_t>(64, kCommandCrcError), fs::kIoError},
    };
    sim::NativeMachine machine;
    InstantHost host(machine);
    const Socket socket(machine);
    fs::sd::Link link;
    for (const Case& given : kCases) {
        SCOPED_TRACE(given.failures.size());
        host.events[13] = {given.failures.begin(), given.failures.end()};
        host.sent.clear();
        EXPECT_EQ(fs::errorOf([&] { (void)link.sendWithRetries(fs::sd::kSendStatus); }), given.error);
        // Each failure uses up one command, and a success adds the one that was answered: six
        // failures and a success make seven.
        EXPECT_EQ(host.sent.size(), given.failures.size() + (given.error == 0 ? 1 : 0));
    }
}

TEST(SdLink, ACardTakenOutEndsTheRetries) {
    sim::NativeMachine machine;
    InstantHost host(machine);
    Socket socket(machine);
    fs::sd::Link link;
    host.events[13] = {kCommandCrcError};
    socket.holdsCard = false;
    // The same single CRC error is retried when a card is present. Here the first command still
    // goes out, and the empty socket then turns its failure into kNoDevice.
    EXPECT_EQ(fs::errorOf([&] { (void)link.sendWithRetries(fs::sd::kSendStatus); }), fs::kNoDevice);
    EXPECT_EQ(host.sent.size(), 1U);
}

// A card of 1024 sectors in the socket. Its data is laid out as the SD physical layer specifies it.
struct SdCard : testing::Test {
    // The two offers differ only in bit 30, with which a host says that it supports high capacity.
    static constexpr std::uint32_t kVersion2Offer = 0x400C0000;
    static constexpr std::uint32_t kVersion1Offer = 0x000C0000;
    static constexpr std::uint32_t kAddressOf3 = 3 * fs::sd::kSectorSize;

    SdCard() {
        // A version 2 card repeats the voltage range and the check pattern of CMD8.
        host.responses[8] = {0x1AA};
        // Bit 5 of the card status tells that the card takes the next command as an application
        // command.
        host.responses[55] = {InstantHost::kTransferAndReady | 0x20};
        host.responses[application(41)] = {0xC0FF8000};  // powered up, high capacity
        // The card's relative address, 1, is in the upper half of the word.
        host.responses[3] = {0x00010000};
        // The card-specific data of version 2, as the controller holds it without the CRC byte: C_SIZE 0.
        host.responses[9] = {0, 0, 0, 0x00400000};
        host.contents[application(51)] = {0x02, 0x05, 0, 0};  // SCR: version 2.00, 1 and 4 bits; no CMD23
    }

    // Byte 3 of the SCR holds bits 32 to 39, and bit 33 announces CMD23. The tests set it before
    // they build the Card that is to know of it.
    void takesBlockCount() { host.contents[application(51)][3] = 0x02; }
    // TMP_WRITE_PROTECT is bit 12 and PERM_WRITE_PROTECT bit 13 of the data, so bits 4 and 5 of the first word.
    void protect(std::uint32_t bits) { host.responses[9][0] = bits << 4; }

    // The commands of one call of `action`.
    template <typename Action>
    std::vector<std::uint32_t> commandsOf(Action&& action) {
        // Drops what was sent before, such as the commands that set up the card.
        host.sent.clear();
        action();
        return host.commands();
    }

    [[nodiscard]] std::uint32_t argumentOf(std::uint32_t command) const {
        // Finds the first such command since the list was last cleared. The odd value returned
        // otherwise makes a comparison fail when the command was never sent.
        const auto found = std::ranges::find(host.sent, command, &InstantHost::Sent::command);
        return found != host.sent.end() ? found->argument : 0xDEADBEEF;
    }

    sim::NativeMachine machine;
    InstantHost host{machine};
    Socket socket{machine};
    alignas(32) std::uint8_t sectors[2 * fs::sd::kSectorSize]{};
};

TEST_F(SdCard, ACardOfVersion1LeavesCmd8UnansweredAndIsAddressedInBytes) {
    // Only one time-out is planned, so a second CMD8 would be answered and the card taken for
    // version 2. The answer to ACMD41 still claims high capacity, so the byte addressing checked
    // below comes from the silence on CMD8.
    host.events[8] = {kCommandTimeout};
    fs::sd::Card card;
    EXPECT_EQ(argumentOf(application(41)), kVersion1Offer);
    EXPECT_TRUE(card.properties().byteAddressed);
    host.sent.clear();
    card.read(3, cc::ByteSpan(sectors).first(fs::sd::kSectorSize));
    EXPECT_EQ(argumentOf(17), kAddressOf3);
}

TEST_F(SdCard, ACardOfVersion2IsAskedTwiceAndThenGivenUp) {
    // A damaged answer is not silence: CMD8 is sent again, and its good second answer makes this a
    // version 2 card, addressed by sector.
    host.events[8] = {kCommandCrcError};
    {
        fs::sd::Card card;
        EXPECT_EQ(argumentOf(application(41)), kVersion2Offer);
        EXPECT_FALSE(card.properties().byteAddressed);
        host.sent.clear();
        card.read(3, cc::ByteSpan(sectors).first(fs::sd::kSectorSize));
        EXPECT_EQ(argumentOf(17), 3U);
    }
    host.events[8] = {kCommandCrcError, kCommandCrcError};
    EXPECT_EQ(fs::errorOf([] { fs::sd::Card card; }), fs::kIoError);
}

// A card with CMD23 is told the number of blocks first and needs no stop. Without it the transfer
// is ended by CMD12, and a write first announces its block count with ACMD23. A single block needs
// neither.
TEST_F(SdCard, SeveralBlocksAreCountedBeforeOrStoppedAfter) {
    const std::vector<std::uint32_t> kCounted = {23, 18};
    const std::vector<std::uint32_t> kStopped = {18, 12};
    const std::vector<std::uint32_t> kCountedWrite = {23, 25};
    const std::vector<std::uint32_t> kPreErasedWrite = {application(23), 25, 12};
    {
        fs::sd::Card card;
        EXPECT_EQ(commandsOf([&] { card.read(0, sectors); }), kStopped);
        EXPECT_EQ(commandsOf([&] { card.write(0, sectors); }), kPreErasedWrite);
        EXPECT_EQ(argumentOf(application(23)), 2U);
        EXPECT_EQ(commandsOf([&] { card.read(0, cc::ByteSpan(sectors).first(fs::sd::kSectorSize)); }),
                  std::vector<std::uint32_t>{17});
    }
    takesBlockCount();
    fs::sd::Card card;
    EXPECT_EQ(commandsOf([&] { card.read(0, sectors); }), kCounted);
    EXPECT_EQ(argumentOf(23), 2U);
    EXPECT_EQ(commandsOf([&] { card.write(0, sectors); }), kCountedWrite);
    EXPECT_EQ(argumentOf(23), 2U);
}

TEST_F(SdCard, AfterThreeTimeOutsBlocksAreNoLongerCountedAndAFourthFailsTheRead) {
    takesBlockCount();
    fs::sd::Card card;
    host.events[18] = {kCommandTimeout, kCommandTimeout, kCommandTimeout};
    // Three counted attempts time out, each sending 23 and 18 again. The fourth goes without a
    // count and therefore ends with 12.
    EXPECT_EQ(commandsOf([&] { card.read(0, sectors); }), (std::vector<std::uint32_t>{23, 18, 23, 18, 23, 18, 18, 12}));
    // The card remembers this, so the next read does not try CMD23 again.
    EXPECT_EQ(commandsOf([&] { card.read(0, sectors); }), (std::vector<std::uint32_t>{18, 12}));
    host.events[18] = {kCommandTimeout, kCommandTimeout, kCommandTimeout, kCommandTimeout};
    host.sent.clear();
    EXPECT_EQ(fs::errorOf([&] { card.read(0, sectors); }), fs::kIoError);
    // Only CMD18 is counted, which leaves open what else is sent between the attempts.
    EXPECT_EQ(std::ranges::count(host.commands(), 18U), 4);
}

TEST_F(SdCard, TimeOutsAreCountedOverTheCommandsOfOneTransfer) {
    // The first command takes 65024 sectors. Two more, not one, make the rest another CMD18
    // instead of a single-block CMD17.
    constexpr std::uint32_t kSectors = 65024 + 2;  // two commands of several blocks
    // The capacity is (63 + 1) * 1024 sectors. C_SIZE starts at bit 48 of the card's data, which
    // without the CRC byte is bit 8 of the second word.
    host.responses[9][1] = 63 << 8;                // C_SIZE 63: 65536 sectors
    takesBlockCount();
    fs::sd::Card card;
    std::vector<std::uint8_t> buffer(kSectors * fs::sd::kSectorSize);
    // Two time-outs and a success belong to the first command, and the last time-out to the
    // second. The success does not reset the count, so that one is the third and the rest is read
    // without CMD23, as 18 and 12.
    host.events[18] = {kCommandTimeout, kCommandTimeout, kCommandComplete | kBothComplete, kCommandTimeout};
    EXPECT_EQ(commandsOf([&] { card.read(0, buffer); }),
              (std::vector<std::uint32_t>{23, 18, 23, 18, 23, 18, 23, 18, 18, 12}));
}

TEST_F(SdCard, AProtectedCardIsReadButNeitherWrittenNorErased) {
    for (const std::uint32_t bits : {0b01U, 0b10U, 0b11U}) {
        SCOPED_TRACE(bits);
        protect(bits);
        fs::sd::Card card;
        EXPECT_TRUE(card.properties().writeProtected);
        EXPECT_EQ(commandsOf([&] { card.read(0, sectors); }), (std::vector<std::uint32_t>{18, 12}));
        // The empty list shows that both calls are refused before a write or an erase reaches the
        // card.
        EXPECT_EQ(commandsOf([&] {
                      EXPECT_EQ(fs::errorOf([&] { card.write(0, sectors); }), fs::kReadOnly);
                      EXPECT_EQ(fs::errorOf([&] { card.discard(0, 1); }), fs::kReadOnly);
                  }),
                  std::vector<std::uint32_t>{});
    }
    protect(0);
    // A new Card is built because the one in the loop read the protection when it was set up. The
    // write below must now pass without an exception.
    fs::sd::Card card;
    EXPECT_FALSE(card.properties().writeProtected);
    card.write(0, sectors);
}

TEST_F(SdCard, ACardTakenOutDuringAReadFailsIt) {
    fs::sd::Card card;
    host.events[18] = {kCommandCrcError};
    // The card disappears as CMD18 is sent, before its CRC error is reported, so the driver finds
    // the socket empty when it handles the failure.
    host.onCommand = [&](std::uint32_t command) { socket.holdsCard = command != 18; };
    host.sent.clear();
    EXPECT_EQ(fs::errorOf([&] { card.read(0, sectors); }), fs::kIoError);
    // Neither another attempt nor a CMD12 follows once the card is gone.
    EXPECT_EQ(host.commands(), std::vector<std::uint32_t>{18});
}

}  // namespace
