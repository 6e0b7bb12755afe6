/*
 * Runs the SPI NOR flash driver against simulated chips on a test board. The fixture fits a part,
 * probes it through the QSPI port and builds the driver on the result; a test then calls
 * configure() before it programs, erases or reads. Data goes from the driver through the port into
 * the chip model's cells, so results can be checked by reading back, by looking at the cells, or
 * by the chip's counters and the board's clock. The tests whose names begin with TheModel check
 * the simulation itself, some of them by sending commands past the driver.
 */
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "fs/drivers/spi_nor_flash.h"
#include "fs/volume/sector_buffer.h"
#include "soc/global_timer.h"
#include "soc/slcr.h"
#include "tests/unit/support/flash_board.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

class SpiNor : public testing::Test {
protected:
    // Timing and registers are set before the probe, so that the driver meets the chip in that
    // state from its first command. The part has to be one that the probe recognises, because its
    // result is dereferenced at once. The driver comes back unconfigured: a test calls configure()
    // itself, since several tests are about that call's result.
    fs::SpiNorFlash& fit(std::string_view part, sim::NorChip::Registers registers = {}) {
        mBoard.fit(1, part);
        chip().timing = chip().part().typical;
        chip().registers = registers;
        return mFlash.emplace(mPort, *fs::probeSpiNorChip(mPort));
    }

    // Looked up anew on each call, so it gives the chip that is fitted now, also after a test has
    // fitted another part.
    sim::NorChip& chip() { return mBoard.chip(1); }

    // The order of these three matters. Members are built from the top and destroyed from the
    // bottom, so the board is there before the port, and the driver, which is handed the port,
    // goes first.
    test::FlashBoard mBoard;
    fs::QspiPort mPort{1};
    // Empty until fit() is called, as the test chooses the part. A further fit() destroys the
    // driver of the part before it, so a test finishes with one part before it fits the next.
    std::optional<fs::SpiNorFlash> mFlash;
};

TEST_F(SpiNor, ProgramsReadsAndErasesEveryChipUpToItsLastByte) {
    cc::Bytes data(5000);
    // The period of 251 does not divide the page size of 256, so neighbouring pages differ: byte 0
    // is 0, but byte 256 is 5. A page that lands in the wrong place or wraps therefore shows up in
    // the comparison.
    std::ranges::generate(data, [i = 0]() mutable { return static_cast<std::uint8_t>(i++ % 251); });
    for (const sim::NorPart& part : sim::norParts()) {
        SCOPED_TRACE(part.name);
        fs::SpiNorFlash& flash = fit(part.name);
        ASSERT_EQ(flash.configure(), 0);
        ASSERT_EQ(flash.size(), part.size());

        // The second range begins inside a page and, on the largest chips, crosses into the upper half.
        for (const std::uint32_t address : {part.size() - 5000, part.size() / 2 - 1000}) {
            cc::Bytes back(data.size());
            ASSERT_EQ(flash.write_data(address, data) | flash.read_data(address, back), 0);
            // The cells are compared as well as the bytes read back: a wrong address used alike
            // for writing and reading would return the right data from the wrong place.
            EXPECT_TRUE(back == data && std::ranges::equal(mBoard.cells(1).subspan(address, data.size()), data));
        }
        // The address is not the start of a block. The erase has to clear the whole block around
        // it, which the blank last sector shows, and nothing in the middle of the chip, where the
        // second range still stands.
        ASSERT_EQ(flash.eraseBlock(part.size() - 4), 0);
        EXPECT_EQ(flash.isSectorBlank(part.size() - 512), 1);
        EXPECT_EQ(flash.isSectorBlank(part.size() / 2), 0);
        // The first address past the end has to be refused by the driver. If it went out to the
        // chip and wrapped to 0, the zero word would clear cell 0, which the next check expects to
        // be still erased.
        EXPECT_EQ(flash.writeLong(part.size(), 0), fs::kFlashTransferError);
        EXPECT_EQ(mBoard.cells(1)[0], 0xFF);

        const std::uint64_t registerWrites = chip().counters().registerWrites;
        ASSERT_EQ(flash.configure(), 0);
        EXPECT_EQ(chip().counters().registerWrites, registerWrites) << "a register that is right is not written";
    }
}

TEST_F(SpiNor, WordsAreBigEndianAndProgrammingOnlyClearsBits) {
    fs::SpiNorFlash& flash = fit("w25q128");
    // The word is stored as 12 34 F6 F8. Programming 0x3F over the third byte can only turn ones
    // into zeros, so the cell becomes 0xF6 & 0x3F = 0x36.
    ASSERT_EQ(flash.configure() | flash.writeLong(8, 0x1234F6F8) | flash.writeByte(10, 0x3F), 0);
    EXPECT_THAT(cc::Bytes(&mBoard.cells(1)[8], &mBoard.cells(1)[12]), testing::ElementsAre(0x12, 0x34, 0x36, 0xF8));
    std::uint32_t word = 0;
    std::uint8_t byte = 0;
    ASSERT_EQ(flash.read_long(8, word) | flash.spi_read_byte(9, byte), 0);
    EXPECT_EQ(word, 0x123436F8U);
    EXPECT_EQ(byte, 0x34);

    const auto start = soc::uptime();
    ASSERT_EQ(flash.eraseChip(), 0);
    // The chip erase has to last at least as long as 256 block erases of 150 ms, which is 38.4 s
    // on the board's clock.
    EXPECT_GE(soc::uptime() - start, 256 * 150ms);
    EXPECT_TRUE(fs::isFilledWith(mBoard.cells(1).first(16), 0xFF));
}

// A read that fails names the access, so that a console line of a board that cannot mount leads to its cause.
TEST_F(SpiNor, AFailedReadSaysWhichReadFailed) {
    fs::SpiNorFlash& flash = fit("w25q128");
    ASSERT_EQ(flash.configure(), 0);
    std::uint32_t word = 0;
    std::uint8_t byte = 0;
    // The reads are wrapped in functions so that each runs only while its output is being
    // captured. The first two addresses lie at the end of the 16 MiB chip, 0x01000000, and one
    // past it; the third read fails because its buffer is empty.
    const std::pair<std::function<int()>, const char*> cases[] = {
        {[&] { return flash.read_long(flash.size(), word); }, "read_long:  data  null 0x01000000\n"},
        {[&] { return flash.spi_read_byte(flash.size() + 1, byte); }, "spi_read_byte: Error\n"},
        {[&] { return flash.read_data(0, {}); }, " read_data: ERROR -1\n"},
    };
    for (const auto& [read, line] : cases) {
        testing::internal::CaptureStdout();
        EXPECT_NE(read(), 0) << line;
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(line));
    }
    // Reads that succeed print nothing, so a line on the console does mean a failure.
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.read_long(8, word) | flash.spi_read_byte(9, byte), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SpiNor, ConfigurationUndoesProtectionAndOtherDummyCycles) {
    // Fields that a case does not name keep their defaults. The proof is not the register values
    // but that a word can be programmed and read back afterwards.
    const std::pair<const char*, sim::NorChip::Registers> cases[] = {
        {"w25q128", {.status = 0x1C, .second = 0x41, .third = 0x64}},
        {"mx25l128", {.status = 0x40, .third = 0x87}},
        {"mx25l3233", {.third = 0x40}},
        {"errorbits128", {.status = 0x1C}},
    };
    for (const auto& [part, registers] : cases) {
        fs::SpiNorFlash& flash = fit(part, registers);
        std::uint32_t word = 0;
        EXPECT_EQ(flash.configure() | flash.writeLong(0, 0x01020304) | flash.read_long(0, word), 0) << part;
        EXPECT_EQ(word, 0x01020304U) << part;
    }
}

TEST_F(SpiNor, ARegisterThatKeepsItsValueFailsTheConfiguration) {
    for (const char* part : {"w25q128", "mx25l128", "is25lp128", "errorbits128"}) {
        // The registers of these parts need a change even from their defaults, so the
        // configuration has something to write, and with writeProtected it does not take. That has
        // to come out as kFlashError and not as success.
        EXPECT_EQ(fit(part, {.writeProtected = true}).configure(), fs::kFlashError) << part;
    }
}

TEST_F(SpiNor, AProtectedChipFailsTheOperationAndServesTheNext) {
    // The two parts report a refused operation differently: is25lp128 gives the same result for
    // both, while errorbits128 tells a failed program, -2, from a failed erase, -3.
    const struct {
        const char* part;
        int programResult;
        int eraseResult;
    } cases[] = {{"is25lp128", -1, -1}, {"errorbits128", -2, -3}};
    for (const auto& [part, programResult, eraseResult] : cases) {
        fs::SpiNorFlash& flash = fit(part);
        ASSERT_EQ(flash.configure(), 0);
        // This has to follow configure(), which undoes such protection, as the errorbits128 case
        // of the configuration test shows.
        chip().registers.status |= 0x1C;
        EXPECT_EQ(flash.writeLong(0, 0), programResult);
        EXPECT_EQ(flash.eraseBlock(0), eraseResult);
        // 0xE3 is the complement of 0x1C: it lifts the protection and leaves the other bits as
        // configure() set them. The write after it has to work without another configure(), so the
        // failure must leave no state behind that blocks the chip.
        chip().registers.status &= 0xE3;
        EXPECT_EQ(flash.writeLong(0, 0), 0);
    }
}

// A chip's limits only make a wait report it as overdue. The slowest chip known may take 2 s to erase a block.
TEST_F(SpiNor, WaitsForASlowChipFarBeyondItsLimits) {
    fs::SpiNorFlash& flash = fit("is25lp128");
    ASSERT_EQ(flash.configure(), 0);
    // The erase takes 2500 ms, while the wait reports itself overdue at a count of 2000. It has to
    // print that line, wait on, and still return 0.
    chip().timing.block = 2500ms;
    testing::internal::CaptureStdout();
    EXPECT_EQ(flash.eraseBlock(0), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr(" wait_erase_to_complete(): operation timed out: sr=67, wait_count=2000\n"));
    // About 2500 polls in 2500 ms: the driver asks for the status once a millisecond.
    EXPECT_NEAR(flash.waitStatistics(fs::NorWait::Erase).mostPolls, 2500, 2);

    fs::SpiNorFlash& slowest = fit("w25q256");
    ASSERT_EQ(slowest.configure(), 0);
    chip().timing.block = 2s;
    // The chip erase is as slow as its 512 blocks one after another, 1024 s. The wait reports at a
    // count of 800 and has to go on until the chip is done. The reported status values, 67 above
    // and 3 here, are odd: bit 0 says that the chip is busy.
    chip().timing.chip = 512 * chip().timing.block;
    testing::internal::CaptureStdout();
    EXPECT_EQ(slowest.eraseBlock(0), 0);
    const auto start = soc::uptime();
    EXPECT_EQ(slowest.eraseChip(), 0);
    EXPECT_GE(soc::uptime() - start, 512 * 2s);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr(" wait_chip_erase_to_complete(): operation timed out: sr=3, wait_count=800\n"));
}

TEST_F(SpiNor, GivesUpOnAChipThatNeverFinishesAnOperation) {
    using Operation = std::function<int(fs::SpiNorFlash&)>;
    const std::pair<const char*, Operation> cases[] = {
        {"program", [](fs::SpiNorFlash& flash) { return flash.writeLong(0, 0); }},
        {"erase", [](fs::SpiNorFlash& flash) { return flash.eraseBlock(0); }},
        {"chip erase", [](fs::SpiNorFlash& flash) { return flash.eraseChip(); }},
    };
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        fs::SpiNorFlash& flash = fit("is25lp128");
        ASSERT_EQ(flash.configure(), 0);
        // Arranged only after configure(), which has to succeed for the operation to be tried at
        // all. Each case fits a fresh chip, since this one does not recover.
        chip().breakDownAt(1);
        testing::internal::CaptureStdout();
        auto start = soc::uptime();
        EXPECT_EQ(operation(flash), fs::kFlashTransferError);
        EXPECT_GE(soc::uptime() - start, 2s) << "as long as the slowest chip may take for a block erase";
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("chip still busy, giving up: sr=67"));

        // Every later operation fails too, once the wait before it has given up.
        std::uint32_t word = 0;
        start = soc::uptime();
        EXPECT_EQ(flash.read_long(0, word), fs::kFlashTransferError);
        EXPECT_LT(soc::uptime() - start, 60s);
    }
}

TEST_F(SpiNor, NeverClocksFasterThanAskedOrThanTheControllerIsRatedFor) {
    fit("is25lp128");
    // The actual clocks are 1 GHz divided by 10, 12, 16 and 1008, rounded down: 1,000,000,000 /
    // 1008 gives 992,063. None lies above the clock asked for.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {133'000'000, 100'000'000}, {84'000'000, 83'333'333}, {100'000'000, 62'500'000}, {1'000'000, 992'063}};
    for (const auto& [requested, actual] : cases) {
        ASSERT_TRUE(mPort.setFrequency(requested));
        EXPECT_EQ(mPort.actualClock(), actual);
    }
    const auto start = soc::uptime();
    EXPECT_EQ(mPort.transfer({fs::nor::kReadIdentifier, 0, 0, 0}), 0x18609DU);
    // Four bytes are 32 clocks, and at the last clock of the table, 992,063 Hz, they take 32.3 us.
    // The first byte received, 0x9D, is the lowest of the result.
    EXPECT_GE(soc::uptime() - start, 32us);
    EXPECT_FALSE(mPort.setFrequency(1000));

    testing::internal::CaptureStdout();
    mPort.dumpRegisters();
    mFlash->printIdentification();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::AllOf(HasSubstr("LQSPI_CFG    : 0x50000000\n"), HasSubstr("0x9D, 0x60, 0x18 (cs=1)")));
}

// What the driver never does, and so what only the model's own test can show.
TEST_F(SpiNor, TheModelWrapsAtThePageEndAndIgnoresWhatItIsNotReadyFor) {
    fit("is25lp128");
    // Sent from its low byte up, the first word is the command 0x32 and the address 0x0000FC.
    // Eight data bytes follow, but only four fit before the page ends at 0x100. Without enable the
    // program goes out with no write enable before it.
    const auto program = [&](bool enable) {
        const std::uint32_t words[] = {0xFC000032, 0x04030201, 0x08070605};
        EXPECT_TRUE((!enable || mPort.transfer({fs::nor::kWriteEnable})) && mPort.transferBuffer(words, {}));
    };
    program(true);
    EXPECT_EQ(chip().counters().programs, 0U) << "quad commands are disabled";
    // The write enable sent with the ignored program may still stand. It is withdrawn here so that
    // the next program really arrives without one.
    ASSERT_TRUE(mPort.transfer({fs::nor::kWriteDisable}));
    ASSERT_EQ(mFlash->configure(), 0);
    program(false);
    EXPECT_EQ(chip().counters().programs, 0U) << "writing is not enabled";
    program(true);
    // Sent without a wait in between, so the chip still has the first program under way and must
    // ignore this one.
    program(true);
    EXPECT_EQ(chip().counters().programs, 1U) << "it is busy with the first";
    // The first four bytes stand at the end of the page and the other four at its start, not at
    // 0x100.
    EXPECT_EQ(cc::loadLe<std::uint32_t>(mBoard.cells(1).subspan(0xFC)), 0x04030201U);
    EXPECT_EQ(cc::loadLe<std::uint32_t>(mBoard.cells(1)), 0x08070605U);
}

// A program is busy for the bytes that it writes: by the datasheet's typical first-byte and further-byte times where
// it gives them, and otherwise from its one-byte time up to its page time in equal steps. A third of the programs
// that the file system makes are 4-byte tags.
TEST_F(SpiNor, TheModelIsBusyForAsLongAsItsDatasheetGivesTheBytesProgrammed) {
    struct Case {
        std::string_view part;
        std::size_t bytes;
        double microseconds;
    };
    // The times are written as sums to show where they come from. For w25q256, 149 bytes take 30 +
    // 148 * 2.5 = 400 us, just the page time, and 256 bytes on w25q128 take no longer. 512 bytes
    // on mx25l256 take as long as 256, since a program covers one page at most.
    const Case cases[] = {
        {"mx25l3233", 1, 12},
        {"mx25l3233", 4, 12 + 3 * (500 - 12) / 255.0},
        {"mx25l256", 256, 500},
        {"mx25l256", 512, 500},
        {"is25lp128", 4, 8 + 3 * (200 - 8) / 255.0},
        {"is25lp256", 256, 200},
        {"w25q128", 4, 30 + 3 * 2.5},
        {"w25q256", 64, 30 + 63 * 2.5},
        {"w25q256", 149, 400},
        {"w25q128", 256, 400},
        {"errorbits128", 4, 250 - 252 * 90 / 256.0},
        {"errorbits128", 256, 250},
    };
    for (const auto& [part, bytes, microseconds] : cases) {
        SCOPED_TRACE(testing::Message() << part << ", " << bytes << " bytes");
        ASSERT_EQ(fit(part).configure(), 0);
        // Talks to the chip directly, without port or driver, so that no polling of theirs blurs
        // the measurement. It returns the byte received with the last command byte, which for a
        // status read is the register's value.
        const auto send = [&](std::initializer_list<std::uint8_t> command, std::size_t data = 0) {
            chip().select(50'000'000);
            std::uint8_t answer = 0;
            for (const std::uint8_t byte : command) {
                answer = chip().exchange(byte);
            }
            for (std::size_t i = 0; i < data; ++i) {
                chip().exchange(static_cast<std::uint8_t>(i));
            }
            chip().deselect();
            return answer;
        };
        // The register write of the configuration may still be under way.
        while ((send({fs::nor::kReadStatus, 0}) & 1) != 0) {
            mBoard.machine().pollingUntil(mBoard.machine().now() + 1ms);
        }
        const std::uint8_t program = part.starts_with("mx") ? 0x38 : 0x32;
        send({fs::nor::kWriteEnable});
        send({program, 0x00, 0x10, 0x00}, bytes);
        ASSERT_EQ(chip().counters().programs, 1U);

        const sim::Time start = mBoard.machine().now();
        // Moves the clock to the given number of microseconds after the program, then reads the
        // busy bit. Time only runs forward, so the earlier moment has to be asked for first. The
        // two calls below lie 10 ns before and after the expected end.
        const auto busy = [&](double at) {
            mBoard.machine().pollingUntil(start + std::chrono::nanoseconds(static_cast<std::int64_t>(at * 1000)));
            return (send({fs::nor::kReadStatus, 0}) & 1) != 0;
        };
        EXPECT_TRUE(busy(microseconds - 0.01));
        EXPECT_FALSE(busy(microseconds + 0.01));
    }
}

TEST_F(SpiNor, TheModelReportsAClockBeyondTheControllersRating) {
    fit("is25lp128");
    std::vector<std::string> reports;
    mBoard.machine().onReport = [&reports](const std::string& problem) { reports.push_back(problem); };
    // The control case: 84 MHz comes out as 83.3 MHz, which is within the rating and must cause no
    // report.
    ASSERT_TRUE(mPort.setFrequency(84'000'000) && mPort.transfer({fs::nor::kReadStatus, 0}));
    EXPECT_THAT(reports, testing::IsEmpty());

    // A reference clock of 250 MHz behind the driver's back, which makes its bus clock 125 MHz.
    {
        const soc::slcr::Unlocked unlocked;
        // The 4 at bit 8 is the divisor: 1 GHz / 4 is the reference of 250 MHz, which the bus
        // halves. The register takes the write only while the object above is alive, hence the
        // braces.
        soc::slcr::at(0x14C).write(4 << 8 | 1);
    }
    static_cast<void>(mPort.transfer({fs::nor::kReadStatus, 0}));
    EXPECT_THAT(reports, testing::Contains(HasSubstr("a bus clock of 125000000 Hz from a reference of 250000000 Hz")));
}

// Its header too: the block's first words decide what a mount makes of it.
TEST_F(SpiNor, TheModelLeavesAnInterruptedEraseUntrustworthyAllOverItsBlockUntilTheNextErase) {
    constexpr std::size_t kHeader = 12;
    fs::SpiNorFlash& flash = fit("is25lp128");
    ASSERT_EQ(flash.configure(), 0);
    // An operation without data is an erase, here of the first block.
    const sim::NorOperation erase{0, sim::NorChip::kBlockSize, {}};
    const auto header = [&] {
        std::array<std::uint8_t, kHeader> bytes{};
        EXPECT_EQ(flash.read_data(0, bytes), 0);
        return bytes;
    };
    int mixed = 0;
    int wavering = 0;
    for (std::uint64_t seed = 1; seed <= 64; ++seed) {
        // The block is filled with zeros and the old unstable bits are dropped for each seed, so a
        // bit that reads as one can only come from this interrupted erase.
        std::ranges::fill(mBoard.cells(1).first(erase.size), 0x00);
        chip().unstable = {};
        erase.applyPartly(mBoard.cells(1), seed, chip().unstable);
        // Reads that agree fall together in the set, so more than one entry means that the header
        // changed from read to read.
        const std::set<std::array<std::uint8_t, kHeader>> seen = {header(), header(), header(), header()};
        const bool somethingSet = std::ranges::any_of(*seen.begin(), [](std::uint8_t byte) { return byte != 0; });
        const bool somethingLeft = std::ranges::any_of(*seen.begin(), [](std::uint8_t byte) { return byte != 0xFF; });
        // Mixed means neither untouched, all 0x00, nor fully erased, all 0xFF. The seeds are
        // fixed, and the limits below ask for 24 mixed and 16 wavering headers out of 64.
        mixed += somethingSet && somethingLeft ? 1 : 0;
        wavering += seen.size() > 1 ? 1 : 0;
    }
    EXPECT_GE(mixed, 24);
    EXPECT_GE(wavering, 16);

    // A completed erase has to end the instability too, not just set the cells.
    ASSERT_EQ(flash.eraseBlock(0), 0);
    EXPECT_TRUE(chip().unstable.empty());
    EXPECT_EQ(header(), header());
    EXPECT_THAT(header(), testing::Each(0xFF));
}

}  // namespace
