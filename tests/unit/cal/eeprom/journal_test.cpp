/*
 * Checks where the journal partition puts its next block and which stored blocks it lists, by
 * comparing the device's bytes in memory. The helpers for adding and listing build a new
 * JournalPartition for each call, so those bytes are the only state that passes from one step to
 * the next. The test of refusals keeps one object instead, and turns read failures on and off
 * beneath it.
 */
#include "cal/eeprom/journal_partition.h"

#include <gtest/gtest.h>

#include "cc/text.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

namespace cal {
namespace {

cc::Bytes entry(unsigned number, std::string_view data = "") {
    return blockImage(cc::format("j%03u", number % 1000), bytesOf(data));
}

// Through a new object each time, which has to find the newest block on the device.
bool addAfterRestart(MemoryEeprom& storage, const cc::Bytes& image) {
    JournalPartition journal(storage, kJournalPartition, 0, storage.capacity());
    return append(journal, image);
}

std::string journalOf(MemoryEeprom& storage) {
    JournalPartition journal(storage, kJournalPartition, 0, storage.capacity());
    return contentsOf(journal);
}

TEST(Journal, ContinuesWhereTheNumberingBreaksAndBlanksTheTagThatItMeets) {
    MemoryEeprom storage(entry(998) + entry(999) + entry(0) + entry(412, "stale!") + entry(413));
    // Block 412 is 12 + 6 = 18 bytes long. The new block takes 14 of them from the third on, which
    // leaves two zeros in front of it and "e!" of the old data behind it.
    ASSERT_TRUE(addAfterRestart(storage, entry(1, "ab")));
    EXPECT_EQ(storage.image,
              entry(998) + entry(999) + entry(0) + cc::Bytes(2, 0) + entry(1, "ab") + bytesOf("e!") + entry(413));
}

TEST(Journal, WithoutABreakItEndsAtItsLastBlock) {
    cc::Bytes image;
    for (unsigned number = 0; number < 1000; ++number) {
        image = std::move(image) + entry(number);
    }
    // Twelve erased bytes hold exactly one block without data, so the new entry fills the device
    // to its end.
    MemoryEeprom storage(image + cc::Bytes(12, 0xFF));
    ASSERT_TRUE(addAfterRestart(storage, entry(0)));
    EXPECT_EQ(storage.image, image + entry(0));
}

TEST(Journal, TheNewestBlocksSurviveAnyNumberOfLapsAlsoInAnOddSize) {
    for (const std::uint32_t size : {100, 101}) {
        MemoryEeprom storage(cc::Bytes(size, 0xFF));
        std::string previous;
        for (unsigned number = 900; number < 1100; ++number) {
            // The lengths are even and at most 20, so two neighbouring blocks need no more than 30
            // + 32 = 62 bytes.
            const std::string data(number * 2 % 22, static_cast<char>('a' + number % 26));
            ASSERT_TRUE(addAfterRestart(storage, entry(number, data)));
            const std::string newest = cc::format("j%03u:%s ", number % 1000, data.c_str());
            ASSERT_NE(journalOf(storage).find(newest), std::string::npos) << newest;
            // In the first round `previous` is empty, and a search for an empty text succeeds.
            ASSERT_NE(journalOf(storage).find(std::exchange(previous, newest)), std::string::npos) << newest;
        }
        EXPECT_TRUE(size == 100 || storage.image.back() == 0xFF);
    }
}

TEST(Journal, SkipsWhatIsNoValidBlock) {
    // 0xFFFFFFF4 plus the 12 header bytes wraps to 0, j002 has CRC 1 where no data gives 0, and
    // the data of j003 has an odd size.
    MemoryEeprom storage(record("j001", 0, 0xFFFFFFF4) + record("j002", 1, 0) + entry(3, "odd") + bytesOf("?") +
                         blockImage("j-04", {}) + entry(5, "ok"));
    EXPECT_EQ(journalOf(storage), "j005:ok ");
}

TEST(Journal, RefusesWithoutWriting) {
    MemoryEeprom storage(entry(1) + cc::Bytes(28, 0xFF));
    const cc::Bytes before = storage.image;
    JournalPartition journal(storage, kJournalPartition, 0, 40);
    // 10 is shorter than a header, 13 is odd, and 40 is the whole partition.
    for (const std::size_t length : {10, 13, 40}) {
        EXPECT_FALSE(append(journal, cc::Bytes(length))) << length;
    }
    EXPECT_EQ(journal.write(40, before.data() + 12, 4), 0U);
    storage.readFails = [] { return true; };
    EXPECT_FALSE(append(journal, entry(2)));
    EXPECT_EQ(storage.image, before);

    storage.readFails = [] { return false; };
    EXPECT_TRUE(journal.format());
    EXPECT_EQ(storage.image, cc::Bytes(40, 0xFF));
}

}  // namespace
}  // namespace cal
