// Every change of the table that a host can ask for, cut by a power failure at each of its EEPROM writes, and again
// at each write of the start that finishes it. The real drivers run against the models of the I2C controller and the
// EEPROM, whose page write a cut leaves half done.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "cal/eeprom/eeprom_storage.h"
#include "cal/eeprom/identity_block.h"
#include "cc/text.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/unit/support/i2c_board.h"
#include "tests/unit/support/soak.h"

namespace cal {
namespace {

constexpr std::uint32_t kStarPorts = 0x707aa654;
constexpr std::uint32_t kDownLinkSpeed = 0x6494b190;
constexpr std::uint32_t kMac = 0x535f45ab;
constexpr std::uint32_t kNodeUid = 0x5d289921;
constexpr std::uint8_t kUsint = 6;
constexpr std::uint8_t kUint = 7;
constexpr std::uint8_t kString = 16;
constexpr std::uint8_t kAny = 21;

using Values = std::map<std::uint32_t, cc::Bytes>;

const Values kIdentity = {
    {kStarPorts, {4}},
    {kDownLinkSpeed, {0xE8, 0x03}},
    {kMac, bytesOf(std::string_view("02:0a:35:00:01:22\0", 18))},
    {kNodeUid, {0x5d, 0x28, 0x99, 0x21, 1, 2, 3, 4, 5, 6, 7, 8}},
};

cc::Bytes entry(std::uint32_t id, std::uint8_t type, const cc::Bytes& value) {
    cc::Bytes head(8);
    cc::ByteWriter(head).le(id).u8(type).u8(0).le(static_cast<std::uint16_t>(value.size()));
    cc::Bytes bytes = head + value;
    bytes.resize(bytes.size() + bytes.size() % 2);
    return bytes;
}

cc::Bytes identityBlock() {
    return blockImage("tbdm", entry(kStarPorts, kUsint, kIdentity.at(kStarPorts)) +
                                  entry(kDownLinkSpeed, kUint, kIdentity.at(kDownLinkSpeed)) +
                                  entry(kMac, kString, kIdentity.at(kMac)) +
                                  entry(kNodeUid, kAny, kIdentity.at(kNodeUid)));
}

// The identity as the start-up reads it: every "tbdm" block of partition 0 must pass its check.
Values identityOf(std::unique_ptr<IEeprom> storage) {
    cc::Bytes buffer(kIdentityBufferSize);
    const PartitionList& partitions = storage->partitions();
    const bool checked = !partitions.empty() && std::ranges::all_of(partitions[0]->blocks(), [&](const auto& block) {
        return block->header().tag != kValueBlockTag || calEepromContentCheck(*block, buffer);
    });
    CalEepromSetStorage(std::move(storage));
    Values values;
    for (const auto& [id, expected] : kIdentity) {
        cc::Bytes value(expected.size());
        if (checked && CalEepromGetValueById(id, value.data(), static_cast<std::uint32_t>(value.size())) == 1) {
            values[id] = value;
        }
    }
    CalEepromSetStorage(nullptr);
    return values;
}

// A second reading, from docs/eeprom.md alone, as a board in the field reads: the table at 0 with byte 3 unread,
// then the entries of the "tbdm" forward blocks of partition 0.
Values identityFromDocs(cc::ByteView cells) {
    cc::ByteReader table(cells);
    if (table.u8() != 'P' || table.u8() != 'L') {
        return {};
    }
    const std::uint8_t count = table.u8();
    table.skip(1);
    const std::uint32_t start = table.le<std::uint32_t>();
    const std::uint32_t end = count > 1 ? table.le<std::uint32_t>() : static_cast<std::uint32_t>(cells.size());
    if (count == 0 || start < 4 + 4U * count || end < start || end > cells.size()) {
        return {};
    }
    Values values;
    cc::ByteReader local(cells.subspan(start, end - start));
    while (local.remaining() >= 12) {
        const std::string_view tag = cc::asText(local.take(4));
        const auto crc = local.le<std::uint32_t>();
        const auto size = local.le<std::uint32_t>();
        if (tag == "\xFF\xFF\xFF\xFF" && crc == 0xFFFFFFFF) {
            break;
        }
        const cc::ByteView data = local.take(size);
        if (!local.ok() || (tag == "tbdm" && crc != 0xFFFFFFFF && crc != cc::Crc32::of(data))) {
            return {};
        }
        for (cc::ByteReader entries(tag == "tbdm" ? data : cc::ByteView{}); entries.remaining() >= 8;) {
            const auto id = entries.le<std::uint32_t>();
            const std::uint8_t type = entries.u8();
            entries.skip(1);
            const auto length = entries.le<std::uint16_t>();
            const std::map<std::uint8_t, std::size_t> fixed = {{kUsint, 1}, {kUint, 2}};
            const cc::ByteView rest = cc::ByteReader(entries).rest();
            const std::size_t valueSize = type == kString ? std::ranges::find(rest, 0) - rest.begin() + 1
                                          : type == kAny  ? length
                                                          : fixed.at(type);
            const cc::ByteView value = entries.take(valueSize);
            values.try_emplace(id, value.begin(), value.end());
            entries.skip(entries.position() % 2);
        }
    }
    return values;
}

// The sizes of the partitions, and the tags of their blocks: "<" for each reverse block, "j" for each of the journal.
std::string summary(IEeprom& storage) {
    std::string text;
    for (const auto& partition : storage.initPartitions(false)) {
        text += "|" + std::to_string(partition->size());
        partition->initBlocks();
        for (const auto& block : partition->blocks()) {
            const std::string tag(cc::asText(block->header().encode()).substr(0, 4));
            text += " " + (partition->index() == kJournalPartition ? std::string("j") : tag);
        }
        for (std::size_t count = partition->reverseBlocks().size(); count > 0; --count) {
            text += " <";
        }
    }
    return text;
}

// One request of a host as the storage handler carries it out: its steps, each one change, and what it leaves.
struct Request {
    const char* name;
    bool withJournal;
    std::vector<std::function<bool(IEeprom&)>> steps;
    const char* after;
};

// The boards start with "|2048 tbdm cfg0|14324 json < <", or "|2048 tbdm cfg0|14120 json < <|200 j j j j j j j j j".
const Request kRequests[] = {
    {"FORMAT of two partitions",
     false,
     {[](IEeprom& e) {
         return e.createPartitions({3000, 12}).size() == 2;
     }},
     "|3000 tbdm|13372"},
    {"FORMAT of three partitions",
     false,
     {[](IEeprom& e) {
         return e.createPartitions({1024, 12, 600}).size() == 3;
     }},
     "|1024 tbdm|14744|600"},
    {"FORMAT_PARTITION 201, same size",
     false,
     {[](IEeprom& e) { return e.formatPartition(0); }},
     "|2048 tbdm|14324 json < <"},
    {"FORMAT_PARTITION 201, smaller",
     false,
     {[](IEeprom& e) { return e.resizePartition(0, 600); }, [](IEeprom& e) { return e.formatPartition(0); }},
     "|600 tbdm|15772 json < <"},
    {"FORMAT_PARTITION 201, larger",
     false,
     {[](IEeprom& e) { return e.resizePartition(0, 3000); }, [](IEeprom& e) { return e.formatPartition(0); }},
     "|3000 tbdm|13372 json < <"},
    {"FORMAT_PARTITION 101, same size",
     false,
     {[](IEeprom& e) { return e.formatPartition(1); }},
     "|2048 tbdm cfg0|14324"},
    {"FORMAT_PARTITION 204, added",
     false,
     {[](IEeprom& e) { return e.addPartition(2, 90); }},
     "|2048 tbdm cfg0|14230 json < <|90"},
    {"FORMAT of two partitions, from three",
     true,
     {[](IEeprom& e) {
         return e.createPartitions({2048, 12}).size() == 2;
     }},
     "|2048 tbdm|14324"},
    {"FORMAT_PARTITION 201, smaller, with a journal",
     true,
     {[](IEeprom& e) { return e.resizePartition(0, 700); }, [](IEeprom& e) { return e.formatPartition(0); }},
     "|700 tbdm|15468 json < <|200 j j j j j j j j j"},
    {"FORMAT_PARTITION 204, same size",
     true,
     {[](IEeprom& e) { return e.formatPartition(2); }},
     "|2048 tbdm cfg0|14120 json < <|200"},
    {"FORMAT_PARTITION 204, larger",
     true,
     {[](IEeprom& e) { return e.resizePartition(2, 300); }, [](IEeprom& e) { return e.formatPartition(2); }},
     "|2048 tbdm cfg0|14020 json < <|300"},
    {"FORMAT_PARTITION 204, removed",
     true,
     {[](IEeprom& e) { return e.formatPartition(2); }, [](IEeprom& e) { return e.removePartition(2); }},
     "|2048 tbdm cfg0|14324 json < <"},
};

struct TableChanges : testing::Test, test::I2cBoard {
    // A board as production leaves it, with a version manifest, operating data and a file of the host's.
    void makeBoard(bool withJournal) {
        std::ranges::fill(cells, 0xFF);
        auto storage = makeControllerEeprom();
        ASSERT_EQ(storage->createPartitions({2048, 12}).size(), 2U);
        IPartition& local = *storage->partitions()[0];
        IPartition& global = *storage->partitions()[1];
        ASSERT_TRUE(append(local, identityBlock()));
        ASSERT_TRUE(append(local, blockImage("cfg0", bytesOf(std::string(300, 'c')))));
        ASSERT_TRUE(append(global, blockImage("json", bytesOf(std::string(900, 'm')))));
        global.appendReverseBlock("tbdm", bytesOf("operating data"));
        global.reverseBlocks()[0]->updateCrc();
        global.appendReverseBlock("tbdm", bytesOf("its backup"));
        if (withJournal) {
            ASSERT_TRUE(storage->addPartition(2, 200));
            for (int number = 0; number < 9; ++number) {
                ASSERT_TRUE(
                    append(*storage->partitions()[2], blockImage(cc::format("j%03d", number), bytesOf("0123456789"))));
            }
        }
        ASSERT_EQ(cells[3], 0) << "a table at rest is written as earlier code wrote it";
        ASSERT_EQ(identityFromDocs(cells), kIdentity);
    }

    // All that a restart finds, with the start of each partition.
    std::string contents() {
        auto storage = makeControllerEeprom();
        std::string text = contentsOf(*storage);
        for (const auto& partition : storage->partitions()) {
            text += "@" + std::to_string(partition->start());
        }
        return text;
    }

    // Restarts, and checks what the restart leaves.
    void judge(const std::vector<std::string>& states, const std::string& where) {
        auto storage = makeControllerEeprom();
        storage->initPartitions(false);
        EXPECT_EQ(identityOf(std::move(storage)), kIdentity) << where;
        EXPECT_EQ(identityFromDocs(cells), kIdentity) << where;
        EXPECT_EQ(cells[3], 0) << where;
        EXPECT_THAT(contents(), testing::AnyOfArray(states)) << where;
    }

    // Runs the steps from the board's state, and answers the number of page writes that they made.
    std::uint64_t run(const Request& request, std::uint64_t cutAt) {
        supply = {.cutAt = cutAt};
        try {
            auto storage = makeControllerEeprom();
            storage->initPartitions(false);
            for (const auto& step : request.steps) {
                EXPECT_TRUE(step(*storage)) << request.name;
            }
        } catch (const sim::PowerCut&) {
        }
        const std::uint64_t writes = supply.operations;
        supply = {};
        return writes;
    }
};

TEST_F(TableChanges, LeaveTheIdentityAndTheOldOrTheNewTableAfterAPowerCutAtAnyWrite) {
    std::mt19937_64 random(30);
    std::size_t cuts = 0;
    std::size_t cutsWhileFinishing = 0;
    for (const Request& request : kRequests) {
        makeBoard(request.withJournal);
        const cc::Bytes board = cells;
        std::vector<std::string> states = {contents()};
        for (const auto& step : request.steps) {
            auto storage = makeControllerEeprom();
            storage->initPartitions(false);
            ASSERT_TRUE(step(*storage)) << request.name;
            states.push_back(contents());
        }
        EXPECT_EQ(summary(*makeControllerEeprom()), request.after) << request.name;

        cells = board;
        const std::uint64_t writes = run(request, 0);
        for (std::uint64_t cutAt = 1; cutAt <= writes; ++cutAt) {
            cells = board;
            ASSERT_EQ(run(request, cutAt), cutAt);
            ++cuts;
            const cc::Bytes cut = cells;
            judge(states, std::string(request.name) + ", cut at write " + std::to_string(cutAt));
            if (cut[3] == 0) {
                continue;
            }
            // The start that finishes the change is cut too: at each of its writes under `make soak`, else at its
            // first, its last and one between.
            const auto restart = [&](std::uint64_t cutAgain) {
                cells = cut;
                supply = {.cutAt = cutAgain};
                try {
                    makeControllerEeprom()->initPartitions(true);
                } catch (const sim::PowerCut&) {
                }
                const std::uint64_t restartWrites = supply.operations;
                supply = {};
                return restartWrites;
            };
            const std::uint64_t restartWrites = restart(0);
            ASSERT_GT(restartWrites, 0U);
            std::set<std::uint64_t> again = {1, restartWrites, 1 + random() % restartWrites};
            for (std::uint64_t each = 1; test::soaking() && each <= restartWrites; ++each) {
                again.insert(each);
            }
            for (const std::uint64_t cutAgain : again) {
                ASSERT_EQ(restart(cutAgain), cutAgain);
                ++cutsWhileFinishing;
                judge(states, std::string(request.name) + ", cut at write " + std::to_string(cutAt) + " and at write " +
                                  std::to_string(cutAgain) + " of the restart");
            }
        }
    }
    std::printf("%zu cuts during a change, %zu while a restart finished one\n", cuts, cutsWhileFinishing);
    EXPECT_GT(cutsWhileFinishing, 0U);
}

}  // namespace
}  // namespace cal
