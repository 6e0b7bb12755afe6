/*
 * Checks the file and folder operations against mounted volumes, with the focus on the code
 * returned for each failure. Files come from GetFileInstance() with one access mode, and calls
 * that do not suit the mode are refused. Restarting the volumes between writing and checking shows
 * that changes have really been stored.
 */
#include <gmock/gmock.h>

#include "ds/filesystem/ostrel_file_system.h"
#include "fs/volume/volume_manager.h"
#include "tests/unit/support/mounted_volumes.h"

namespace ds::filesystem {
namespace {

using Mode = IFileSystem::Mode;
using Option = IFileSystem::DirDeleteOpts;

class FileSystemObject : public testing::Test {
protected:
    std::unique_ptr<IFile> open(Mode mode, const char* path = "/flash0/f") {
        // Drops the result code, so this suits only calls that are expected to succeed.
        return files.GetFileInstance(path, mode).value;
    }

    test::MountedVolumes volumes;
    OstrelFileSystem files;
};

TEST_F(FileSystemObject, OpensAFileForOneKindOfAccess) {
    EXPECT_EQ(files.GetFileInstance("", Mode::Write).code, Code::EmptyPath);
    EXPECT_EQ(files.GetFileInstance("/flash0/f", Mode::Read).code, Code::OpenFailed);
    test::writeFile("/flash0/f", "to be dropped");
    cc::Bytes buffer(8);
    EXPECT_EQ(open(Mode::Write)->Read(buffer).code, Code::WrongAccess);
    // Each temporary file is destroyed at the end of its statement, so nothing is open when the
    // volumes restart. Truncate drops the old text and Append adds to the new one, leaving "abc".
    EXPECT_EQ(open(Mode::Truncate)->Write(cc::Bytes{'a', 'b'}), Code::Ok);
    EXPECT_EQ(open(Mode::Append)->Write(cc::Bytes{'c'}), Code::Ok);
    volumes.restart();

    const auto file = open(Mode::Read);
    EXPECT_EQ(file->Write(buffer), Code::WrongAccess);
    EXPECT_EQ(file->GetSize().value, 3U);
    EXPECT_EQ(file->SetPosition(1), Code::Ok);
    // From position 1 only two bytes are left for a buffer of eight, so it is cut to the count
    // that was read.
    buffer.resize(file->Read(buffer).value);
    EXPECT_EQ(cc::asText(buffer), "bc");
    EXPECT_EQ(file->GetPosition().value, 3U);
    const auto atEnd = file->Read(buffer);
    // Reading at the end is no error: the code is Ok and the count is 0.
    EXPECT_TRUE(atEnd.code == Code::Ok && atEnd.value == 0);
    EXPECT_EQ(file->Close(), Code::Ok);
    EXPECT_EQ(file->Close(), Code::NotOpen);
    EXPECT_EQ(file->GetSize().code, Code::NotOpen);
}

TEST_F(FileSystemObject, ReportsDataThatDidNotReachTheMedium) {
    const auto tooLarge = open(Mode::Write, "/tmp/f");
    EXPECT_EQ(tooLarge->Write(cc::Bytes(16 << 20)), Code::WriteFailed);
    // A failed write is remembered, so a later flush cannot report success.
    EXPECT_EQ(tooLarge->Flush(), Code::EarlierError);

    const auto orphan = open(Mode::Write);
    EXPECT_EQ(orphan->Write(cc::Bytes(10)), Code::Ok);
    FsRemoveVolume("flash0");
    // Ok from Write does not mean that the data is stored. Close is the last chance to report the
    // loss.
    EXPECT_EQ(orphan->Close(), Code::Failed);
}

TEST_F(FileSystemObject, CreatesListsAndRemovesFolders) {
    // The parent folder does not exist yet, and it is not created on the way.
    EXPECT_EQ(files.PalCreateDirectory("/flash0/a/b"), Code::Failed);
    test::writeFile("/flash0/a/f", "1");
    test::writeFile("/flash0/g", "2");
    EXPECT_EQ(files.PalCreateDirectory("/flash0/a/b"), Code::Ok);
    EXPECT_EQ(files.PalCreateDirectory("/flash0/a/b"), Code::AlreadyExists);

    EXPECT_EQ(files.RemoveFile("/flash0/a/b"), Code::NotAFile);
    EXPECT_EQ(files.PalRemoveDirectory("/flash0/a", Option::OnlyIfEmpty), Code::NotEmpty);
    // The list holds files as well as folders, by name without the path.
    EXPECT_THAT(files.ListDirectories("/flash0/a").value, testing::UnorderedElementsAre("b", "f"));

    EXPECT_EQ(files.PalRemoveDirectory("/flash0/a", Option::Recursive), Code::Ok);
    // The folder is already gone, and removing a missing one is an error.
    EXPECT_EQ(files.PalRemoveDirectory("/flash0/a", Option::Recursive), Code::RemoveFailed);
    EXPECT_EQ(files.RemoveFile("/flash0/g"), Code::Ok);
    volumes.restart();
    EXPECT_FALSE(files.Exists("/flash0/a") || files.Exists("/flash0/g"));
}

}  // namespace
}  // namespace ds::filesystem
