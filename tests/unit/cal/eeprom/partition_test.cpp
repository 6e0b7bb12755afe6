/*
 * Checks how a partition shares its bytes between forward blocks, which grow up from its start,
 * and reverse blocks, which grow down from its end with the data in front of the header. Fixed
 * images pin down the scan and the stored layout, and injected failures show what a broken access
 * leaves behind. Last, thousands of random changes run on the partition and on a plain model in
 * step, and a second Partition rescans the device after each change to compare the two.
 */
#include "cal/eeprom/partition.h"

#include <gmock/gmock.h>

#include <random>

#include "tests/support/eeprom_blocks.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

namespace cal {
namespace {

// An erased header, which ends a run of blocks: one follows the last forward block, and one lies
// below the lowest reverse block.
const cc::Bytes kMarker(12, 0xFF);

std::string scanOf(const cc::Bytes& image) {
    MemoryEeprom storage(image);
    Partition partition(storage, 0, 0, storage.capacity());
    // A statement of its own, because the operands of + may be evaluated in either order and the
    // free space is to be asked for after the listing.
    const std::string contents = contentsOf(partition);
    return contents + std::to_string(partition.freeSpace());
}

TEST(Partition, ScansEndWhateverSizesAreStored) {
    const cc::Bytes a = blockImage("aaaa", bytesOf("1"));
    const cc::Bytes removed = blockImage({"\0\0\0\0", 4}, bytesOf("gone"));
    EXPECT_EQ(scanOf(kMarker + kMarker), "24");
    // The removed block is not listed, yet its bytes do not count as free. Of the 24 erased bytes,
    // 12 are kept for the marker.
    EXPECT_EQ(scanOf(a + removed + a + kMarker + kMarker), "aaaa:1 aaaa:1 12");
    EXPECT_EQ(scanOf(a + a), "aaaa:1 aaaa:1 0");
    // The size is cut to the four bytes that are left, and "!" marks data that does not match its
    // CRC.
    EXPECT_EQ(scanOf(a + record("wrap", 0, 0xFFFFFFF4) + bytesOf("rest")), "aaaa:1 wrap:rest! 0");
    EXPECT_EQ(scanOf(record({"\0\0\0\0", 4}, 0, 0xFFFFFFF4) + kMarker), "0");
    EXPECT_EQ(scanOf(kMarker + bytesOf("x") + record("othr", 0, 1)), "25");
    // 13 data bytes cannot fit into the 12 below the header, so this is no reverse block and the
    // bytes count as free.
    EXPECT_EQ(scanOf(kMarker + record("tbdm", 0, 13)), "24");
    // A CRC of 0xFFFFFFFF is accepted for any data, so x has no "!". The size in the next header
    // down is impossible and ends the scan: 37 - 13 for the block - 12 for the marker = 12.
    EXPECT_EQ(scanOf(kMarker + record("tbdm", 0, 0xFFFFFFF4) + bytesOf("x") + record("tbdm", 0xFFFFFFFF, 1)), "<x 12");
    EXPECT_EQ(scanOf(cc::Bytes(11, 0xFF)), "11");
    EXPECT_EQ(scanOf({}), "0");
}

struct SmallPartition : testing::Test {
    SmallPartition() { partition.initBlocks(); }

    // Index 0 is the block nearest the end of the partition.
    IReverseBlock& reverse(std::size_t index) { return *partition.reverseBlocks().at(index); }

    MemoryEeprom storage{cc::Bytes(100, 0xFF)};
    Partition partition{storage, 0, 0, 100};
};

TEST_F(SmallPartition, LaysOutBlocksAsStoredEepromsHaveThem) {
    // The dots show which bytes get written. In the end 25 remain, which is just the free space
    // between the two markers.
    std::fill(storage.image.begin() + 12, storage.image.end() - 12, '.');
    ASSERT_TRUE(append(partition, blockImage("file", bytesOf("abc"))));
    // The result is the size of the header, not of the data.
    EXPECT_EQ(partition.appendReverseBlock("tbdm", bytesOf("6789")), 12U);
    EXPECT_EQ(partition.appendReverseBlock("tbdm", bytesOf("low")), 12U);
    // Appended data goes in front of what is there, giving "12.456789", and the block "low" has to
    // move down by five bytes.
    reverse(0).append(bytesOf("12.45"));
    // Offsets count back from the end of the data: 7 before the end of nine bytes is index 2, the
    // dot.
    EXPECT_EQ(reverse(0).write(7, bytesOf("3").data(), 1), 1U);
    // Two bytes from one before the end would run into the header.
    EXPECT_THROW(static_cast<void>(reverse(0).write(1, bytesOf("34").data(), 2)), OutOfFreeSpace);
    reverse(0).updateCrc();

    EXPECT_EQ(storage.image, record("file", 0x352441C2, 3) + bytesOf("abc") + kMarker + cc::Bytes(25, '.') + kMarker +
                                 bytesOf("low") + record("tbdm", 0xFFFFFFFF, 3) + bytesOf("123456789") +
                                 record("tbdm", 0xCBF43926, 9));
}

TEST_F(SmallPartition, AnEmptyReverseBlockHasTwoCrcValues) {
    partition.appendReverseBlock("tbdm", {});
    // update() stores the CRC-32 of no data, which is 0, while updateCrc() stores the erased
    // value.
    ASSERT_TRUE(reverse(0).update({}));
    EXPECT_EQ(reverse(0).header().crc, 0U);
    reverse(0).updateCrc();
    EXPECT_EQ(reverse(0).header().crc, 0xFFFFFFFF);
}

TEST_F(SmallPartition, AFailedInsertLeavesTheBlocksBeforeIt) {
    for (const int failingWrite : {0, 1}) {
        ASSERT_TRUE(insert(partition, 0, blockImage("kept", {})) && append(partition, blockImage("lost", {})));
        // The count runs on past the failing write, so this function, still installed in the
        // second round, lets that round's setup through.
        storage.writeFails = [count = 0, failingWrite]() mutable { return count++ == failingWrite; };
        EXPECT_FALSE(insert(partition, 1, blockImage("next", bytesOf("data"))));
        // "lost" is gone although the insert failed, since inserting at 1 gives up the blocks from
        // there on.
        EXPECT_EQ(contentsOf(partition), "kept: ");
    }
}

TEST_F(SmallPartition, AFailingDeviceRaisesInReverseOperations) {
    partition.appendReverseBlock("tbdm", bytesOf("top"));
    partition.appendReverseBlock("tbdm", bytesOf("low"));
    storage.readFails = [] { return true; };
    // The block below has to be read to be moved, and the listing further down shows that the
    // failed append changed nothing.
    EXPECT_THROW(reverse(0).append(bytesOf("more")), ReadFailed);
    EXPECT_THAT(
        [this] { partition.initBlocks(); },
        testing::ThrowsMessage<std::runtime_error>("1st Read failed!, read 0 bytes, expected 12 bytes. dbgdata: "));

    storage.readFails = [] { return false; };
    EXPECT_EQ(contentsOf(partition), "<top <low ");
    storage.writeFails = [] { return true; };
    EXPECT_THROW(static_cast<void>(reverse(1).update({})), WriteFailed);
    EXPECT_FALSE(partition.eraseReverseBlocks());
}

TEST(Partition, OnlyTheControllerEepromHasReverseBlocks) {
    // The image does end in a reverse header, so the refusal comes from the device's name.
    MemoryEeprom storage(blockImage("file", {}) + kMarker + record("tbdm", 0, 0), "other");
    Partition partition(storage, 0, 0, storage.capacity());
    EXPECT_EQ(partition.initBlocks(), 1U);
    EXPECT_THAT([&] { partition.reverseBlocks(); },
                testing::ThrowsMessage<std::runtime_error>("Operation not supported for other EEPROM"));
}

// The blocks as two lists of texts.
struct Model {
    // A list that is not empty costs one marker besides its headers. With "abc" forward and "low"
    // and "123456789" in reverse that is 12 + 15 + 12 + 15 + 21 = 75 bytes.
    std::size_t bytesNeeded() const {
        std::size_t bytes = 0;
        for (const auto* list : {&forward, &reverse}) {
            bytes += list->empty() ? 0 : 12;
            for (const std::string& data : *list) {
                bytes += 12 + data.size();
            }
        }
        return bytes;
    }

    std::string contents() const {
        std::string text;
        for (const std::string& data : forward) {
            text += "file:" + data + ' ';
        }
        for (const std::string& data : reverse) {
            text += '<' + data + ' ';
        }
        return text;
    }

    std::vector<std::string> forward;
    std::vector<std::string> reverse;
};

// Does one random operation on the model, and tries it on the partition.
bool tryRandomChange(std::mt19937& random, Model& model, IPartition& partition) try {
    std::string data(random() % 30, ' ');
    std::generate(data.begin(), data.end(), [&] { return static_cast<char>('a' + random() % 26); });
    const cc::Bytes image = blockImage("file", bytesOf(data));
    // One past the last block is allowed, and adds a block.
    const auto position = static_cast<unsigned>(random() % (model.forward.size() + 1));
    const std::size_t target = random() % (model.reverse.size() + 1);
    const auto choice = random() % 16;
    if (choice == 0) {
        model.reverse.clear();
        return partition.eraseReverseBlocks();
    }
    if (choice < 8) {
        // insert() drops the blocks after the position. The other call replaces the block there
        // and keeps those that follow.
        model.forward.resize(choice == 1 ? position + 1 : std::max<std::size_t>(position + 1, model.forward.size()));
        model.forward[position] = data;
        return choice == 1 ? insert(partition, position, image)
                           : partition.insertBlockAndRelocateNextBlocks(position, image.data(),
                                                                        static_cast<std::uint32_t>(image.size()));
    }
    if (target == model.reverse.size()) {
        model.reverse.push_back(data);
        return partition.appendReverseBlock("tbdm", bytesOf(data)) == 12;
    }
    if (choice < 12) {
        model.reverse[target] = data;
        return partition.reverseBlocks()[target]->update(bytesOf(data));
    }
    model.reverse[target].insert(0, data);
    partition.reverseBlocks()[target]->append(bytesOf(data));
    return true;
} catch (const OutOfFreeSpace&) {
    return false;
}

TEST(Partition, TakesExactlyTheChangesThatFitAndLeavesTheDeviceUntouchedByTheRest) {
    for (const std::uint32_t size : {40, 70, 200}) {
        // 20 bytes on either side lie outside the partition, so its offsets differ from the
        // device's.
        MemoryEeprom storage(cc::Bytes(size + 40, '.'));
        Partition partition(storage, 0, 20, size);
        ASSERT_TRUE(partition.format());
        // A fixed seed for each size makes a failing step repeatable.
        std::mt19937 random(size);
        Model model;
        for (int step = 0; step < 3000; ++step) {
            const cc::Bytes before = storage.image;
            Model wanted = model;
            const bool taken = tryRandomChange(random, wanted, partition);
            // At size 40 the two kinds can never coexist, as even without data they need 48 bytes.
            ASSERT_EQ(taken, wanted.bytesNeeded() <= size) << wanted.contents();
            ASSERT_TRUE(taken || storage.image == before);
            model = taken ? wanted : model;

            Partition restarted(storage, 0, 20, size);
            ASSERT_EQ(contentsOf(restarted), model.contents());
            // Asked of the long-lived object, whose own bookkeeping must still agree after the
            // changes so far. An empty partition reports its full size, though a first block also
            // needs 12 bytes for the marker.
            ASSERT_EQ(partition.freeSpace(), size - model.bytesNeeded());
        }
    }
}

}  // namespace
}  // namespace cal
