#include "tovra/update/flash_session.h"

#include <gmock/gmock.h>

#include <cerrno>

#include "tests/unit/support/update_board.h"
#include "tovra/update/records_generated.h"

namespace {

namespace records = tovra::records;
using namespace std::string_literals;

constexpr int kWrite = 0x20;

struct FlashSession : testing::Test, test::UpdateBoard {
    void store(const std::string& path) {
        const int fd = session.open(path, kWrite);
        EXPECT_EQ(session.write(fd, cc::asBytes("con"), 0), 3) << path;
        EXPECT_EQ(session.write(fd, cc::asBytes("tent"), 3), 4);
        EXPECT_EQ(session.close(fd), 0);
    }

    template <typename Table>
    const Table& fetch(int fd) {
        record.resize(session.size(fd));
        EXPECT_EQ(session.read(fd, record, 0), static_cast<int>(record.size()));
        return *flatbuffers::GetRoot<Table>(record.data());
    }

    records::UpdateState state() { return fetch<records::UpdateStatus>(session.open("/update/status", 0)).state(); }

    int request(int fd, const std::vector<records::CodeRange>& ranges) {
        flatbuffers::FlatBufferBuilder builder;
        builder.Finish(records::CreateAccessRequestDirect(builder, 0, 0, 0, &ranges));
        return session.write(fd, {builder.GetBufferPointer(), builder.GetSize()}, 0);
    }

    tovra::FlashSession session{status};
    cc::Bytes record;
};

TEST_F(FlashSession, StoresEachFileWhereItsNameBelongsOrDropsIt) {
    struct Case {
        const char* sent;
        const char* place;
        bool stored;
    };
    for (const auto& [sent, place, stored] : {
             Case{"/update/files/pkg/fw.tbit", "/flash0/fw.tbit", true},
             Case{"/UPDATE/files/x/model.json", "/flash0/dataModels/firmware/model.json", true},
             Case{"/update/files/x/model.JSON", "/flash0/model.JSON", true},
             Case{"/update/files/pkg/META/Ostrel.mf", "/flash0/META/Ostrel.mf", true},
             Case{"/update/files/other/META/Ostrel.sig", "/flash0/META/Ostrel.sig", false},
             Case{"/update/files/META/Ostrel.crt", "/flash0/META/Ostrel.crt", false},
             Case{"/update/files/pkg/package.json", "/flash0/dataModels/firmware/package.json", false},
             Case{"/flash0/direct", "/flash0/direct", false},
         }) {
        store(sent);
        EXPECT_EQ(test::readFile(place).value_or(""), stored ? "content" : "") << sent;
    }
}

TEST_F(FlashSession, RefusesANameThatLeavesItsFolderBeforeTouchingTheRelease) {
    test::writeFile("/flash0/firmware.bin", "old");
    for (const std::string& name : {""s, "."s, ".."s, "a\0b"s, "..\\dev\\bootflash"s, "keystore\\netboot"s}) {
        EXPECT_EQ(session.open("/update/files/pkg/" + name, kWrite), -9) << name;
    }
    EXPECT_EQ(test::readFile("/flash0/firmware.bin"), "old");
}

// A manifest beside the packages, and not in one of them, is for no board in particular: it is dropped when it comes
// first too, before any file has named the package that this board takes.
TEST_F(FlashSession, DropsAManifestOutsideEveryPackageWhetherOrNotAPackageCameFirst) {
    for (const char* name : {"Ostrel.mf", "ostrel.info"}) {
        tovra::FlashSession first{status};
        const int fd = first.open("/update/files/META/"s + name, kWrite);
        EXPECT_EQ(first.write(fd, cc::asBytes("content"), 0), 7) << name;
        EXPECT_EQ(first.close(fd), 0);
        EXPECT_EQ(test::readFile("/flash0/META/"s + name), std::nullopt) << name;
    }
}

// Each open file may hold a record, so a client that never closes one cannot take more of the heap than 32 of them.
TEST_F(FlashSession, HoldsAtMostThirtyTwoFilesOpenAtOnce) {
    std::vector<int> opened;
    for (int count = 0; count < 32; ++count) {
        opened.push_back(session.open("/protocol/version", 0));
        ASSERT_GT(opened.back(), 0) << count;
    }
    EXPECT_EQ(session.open("/protocol/version", 0), -9);
    EXPECT_EQ(session.open("/update/files/pkg/fw.bin", kWrite), -9);
    EXPECT_EQ(test::readFile("/flash0/fw.bin"), std::nullopt);
    EXPECT_EQ(session.close(opened.front()), 0);
    EXPECT_GT(session.open("/protocol/version", 0), 0);
}

TEST_F(FlashSession, NoFileTakesThePlaceOfAFolderThatLaterUpdatesNeed) {
    for (const char* name : {"META", "dataModels", "keystore", "appl", "nodes"}) {
        EXPECT_EQ(session.open("/update/files/pkg/"s + name, kWrite), -9) << name;
    }
    store("/update/files/pkg/meta");
    store("/update/files/pkg/META/Ostrel.mf");
    store("/update/files/pkg/model.json");
    EXPECT_EQ(test::readFile("/flash0/META/Ostrel.mf"), "content");
    EXPECT_EQ(test::readFile("/flash0/dataModels/firmware/model.json"), "content");
}

TEST_F(FlashSession, TheStatusEndsAnUpdateAndRemembersAnyFailure) {
    EXPECT_EQ(session.open("/nowhere", 0), -2);
    EXPECT_EQ(state(), records::UpdateState::Idle);
    store("/update/files/first.bin");
    EXPECT_EQ(fetch<records::HmiStatus>(session.open("/hmi/status", 0)).updating(), 1);
    EXPECT_EQ(state(), records::UpdateState::Written);

    const int fd = session.open("/update/files/second.bin", 0x29);
    EXPECT_EQ(test::readFile("/flash0/first.bin"), std::nullopt);
    EXPECT_EQ(session.write(fd, cc::asBytes("x"), 100), -6);
    EXPECT_EQ(state(), records::UpdateState::Failed);
}

// A part of a release is of no use, and would take the room that the next update needs. The update's files are a whole
// one, another that is still open, and one that met a full volume.
TEST_F(FlashSession, AnUpdateThatDoesNotEndWellLeavesNoneOfItsFiles) {
    struct Case {
        const char* ending;
        bool fails;
        bool readsStatus;
    };
    for (const auto& [ending, fails, readsStatus] : {
             Case{"a good end", false, true},
             Case{"a client that leaves", false, false},
             Case{"a client that leaves after a full volume", true, false},
             Case{"a full volume, then the status", true, true},
         }) {
        test::writeFile("/flash0/firmware.bin", "old");
        {
            tovra::FlashSession update{status};
            const int manifest = update.open("/update/files/pkg/META/Ostrel.mf", kWrite);
            EXPECT_EQ(update.write(manifest, cc::asBytes("content"), 0), 7) << ending;
            EXPECT_EQ(update.close(manifest), 0) << ending;
            const int open = update.open("/update/files/pkg/logic.tbit", kWrite);
            EXPECT_EQ(update.write(open, cc::asBytes("part"), 0), 4) << ending;
            if (fails) {
                const int huge = update.open("/update/files/pkg/firmware.bin", kWrite);
                EXPECT_EQ(update.write(huge, cc::Bytes(15 << 20), 0), -ENOSPC) << ending;
            } else {
                EXPECT_EQ(update.close(open), 0) << ending;
            }
            if (readsStatus) {
                const int fd = update.open("/update/status", 0);
                record.resize(update.size(fd));
                EXPECT_EQ(update.read(fd, record, 0), static_cast<int>(record.size()));
                EXPECT_EQ(flatbuffers::GetRoot<records::UpdateStatus>(record.data())->state(),
                          fails ? records::UpdateState::Failed : records::UpdateState::Written)
                    << ending;
            }
        }
        const bool kept = !fails && readsStatus;
        EXPECT_EQ(test::readFile("/flash0/META/Ostrel.mf").has_value(), kept) << ending;
        EXPECT_EQ(test::readFile("/flash0/logic.tbit").has_value(), kept) << ending;
        EXPECT_EQ(test::readFile("/flash0/firmware.bin"), std::nullopt) << ending;
    }
}

TEST_F(FlashSession, AFullVolumeEndsTheFileAndIsReportedAsFull) {
    const int fd = session.open("/update/files/huge.bin", kWrite);
    EXPECT_EQ(session.write(fd, cc::Bytes(15 << 20), 0), -ENOSPC);
    EXPECT_EQ(session.close(fd), -9);
}

TEST_F(FlashSession, ReadsNothingOutsideARecord) {
    const int fd = session.open("/protocol/version", 0);
    EXPECT_EQ(fetch<records::Version>(fd).minor(), 15);
    EXPECT_EQ(session.read(fd, record, 1), 0);
    EXPECT_EQ(session.read(fd, cc::ByteSpan(record).first(4), 0xFFFFFFFE), 0);
}

TEST_F(FlashSession, AnswersAccessRequestsLastFirstAndOnlyOnce) {
    const int fd = session.open("/manifest/access", kWrite);
    EXPECT_GT(request(fd, {{5, 7}, {8, 1}, {430000051, 430000051}, {0xFFFFFFFF, 0xFFFFFFFF}}), 0);
    EXPECT_EQ(request(fd, {{0, 0xFFFFFFFF}}), -5);
    EXPECT_EQ(session.write(fd, cc::asBytes("no buffer"), 0), -5);

    const auto& items = *fetch<records::Manifest>(fd).items();
    std::vector<std::uint32_t> codes;
    for (const records::Item* item : items) {
        codes.push_back(item->code());
    }
    EXPECT_THAT(codes, testing::ElementsAre(0xFFFFFFFF, 430000051, 7, 6, 5));
    EXPECT_EQ(items.Get(1)->value()->size(), 40U);
    EXPECT_EQ(items.Get(1)->access(), 4U);
    EXPECT_EQ(fetch<records::Manifest>(fd).count(), 0);
}

TEST_F(FlashSession, TheStandardManifestIsPartOfTheDetailedOne) {
    const unsigned standard = fetch<records::Manifest>(session.open("/manifest/about.stat", 0)).count();
    EXPECT_EQ(fetch<records::Manifest>(session.open("/manifest/detailed", 0)).count(), 6);
    // The firmware's name and version are the built-in entries of the about group (scripts/build-info).
    EXPECT_EQ(standard, 2U);
}

}  // namespace
