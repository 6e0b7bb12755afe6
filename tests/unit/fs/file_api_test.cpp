/*
 * Puts calls of the file API, and of the wrappers above it, to mounted volumes and compares
 * results, errno values and listings with fixed expectations. The tests on FileApi each start from
 * volumes that the fixture brings up and from one ten-byte file, /tmp/d/file. errnoOf, alone or
 * inside openError and EXPECT_ERRNO, ties a call's result to its errno. Where durability matters,
 * mBoard.restart() stands between the change and the check.
 */
#include "fs/api/file_api.h"

#include <gmock/gmock.h>

#include <climits>

#include "fs/volume/path_resolver.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

using cal::fs::CalFile;
using cal::fs::CalPath;
using testing::ElementsAre;

// The errno that the call leaves, which must be 0 exactly when it succeeded.
template <typename Call>
int errnoOf(Call call) {
    // A call that succeeds leaves errno as it was, so an error left by an earlier call would
    // otherwise fail the check below.
    errno = 0;
    const bool succeeded = call();
    EXPECT_EQ(succeeded, errno == 0);
    return errno;
}

// A refused open ends the condition before fclose_FS, so the errno seen is the open's own; a file
// that did open is closed at once and takes no handle from later cases.
int openError(const char* path, const char* mode) {
    return errnoOf([&] {
        file_FS* file = fopen_FS(path, mode);
        return file != nullptr && fclose_FS(file) == 0;
    });
}

#define EXPECT_ERRNO(call, error) EXPECT_EQ(errnoOf([&] { return (call) == 0; }), error)

std::vector<std::string> namesIn(const char* directory) {
    std::vector<std::string> names;
    for (cal::fs::ListIterator entry(opendir_FS(directory)); entry.next();) {
        names.emplace_back(entry.name());
    }
    return names;
}

void changeDirectory(const char* path) {
    fs::FsPathResolve(path, fs::Resolve::Entry, fs::Access::Read).run([](fs::PathOwner& owner, const fs::Place& place) {
        owner.changeDirectory(place.entry);
    });
}

// mBoard is a member, so the volumes are up before the constructor's body writes the file;
// writeFile makes the missing directory /tmp/d too.
class FileApi : public testing::Test {
protected:
    FileApi() { test::writeFile("/tmp/d/file", "0123456789"); }

    test::MountedVolumes mBoard;
};

TEST_F(FileApi, ResolvesPathsAndModes) {
    // Must outlive the table, which holds its c_str(). The name has 1024 characters, one more than
    // the longest that the flash volume tests store.
    const std::string longName = "/tmp/" + std::string(1024, 'n');
    const struct {
        const char* path;
        const char* mode;
        int error;
    } cases[] = {
        {"/tmp/d/file", "r+b", 0},
        {"/tmp/d/file", "rb+", 0},
        {"/tmp/d/file", "rw", fs::kInvalid},
        {"/tmp/d/file", "", fs::kInvalid},
        {"//tmp/./d//../d/file", "r", 0},
        {"tmp/d/file", "r", 0},
        {"/flash0/../tmp/d/file", "r", 0},
        {"/../tmp/d/file", "r", 0},
        {"/flash0/../dev/bootflash", "r", 0},
        {"/", "r", 0},
        {"/flash0", "r", 0},
        {"/flash0", "w", fs::kReadOnly},
        {"/tmp/d", "w", fs::kIsADirectory},
        {"/tmp/d/file/", "r", fs::kInvalid},
        {"/tmp/d/new/", "w", fs::kInvalid},
        {"/tmp/d/file/below", "w", fs::kNotADirectory},
        {"/tmp/d/FILE", "r", fs::kNoEntry},
        {"/tmp/missing/file", "w", fs::kNoEntry},
        {"/missing", "r", fs::kNoEntry},
        {"/missing/file", "r", fs::kNoDevice},
        {"/dev/missing", "r", fs::kNoDevice},
        {"/tmp/$a-b c#_.", "w", 0},
        {"/tmp/-first", "w", fs::kInvalid},
        {"/tmp/a+b", "w", fs::kInvalid},
        {longName.c_str(), "w", fs::kNameTooLong},
        {"", "r", fs::kNoEntry},
        {nullptr, "r", fs::kInvalid},
    };
    for (const auto& [path, mode, error] : cases) {
        EXPECT_EQ(openError(path, mode), error) << (path != nullptr ? path : "null") << " " << mode;
    }
}

TEST_F(FileApi, RefusesWhatAPathCannotDo) {
    EXPECT_ERRNO(rename_FS("/tmp/d/file", "/flash0/file"), fs::kCrossVolume);
    EXPECT_ERRNO(rename_FS("/tmp/d/file", "/tmp/d/."), fs::kInvalid);
    EXPECT_ERRNO(rmdir_FS("/tmp/d/file"), fs::kNotADirectory);
    EXPECT_ERRNO(rmdir_FS("/flash0"), fs::kBusy);
    EXPECT_ERRNO(mkdir_FS("/volume", 0777), fs::kInvalid);
    EXPECT_ERRNO(mkdir_FS(nullptr, 0777), fs::kBadAddress);
    EXPECT_ERRNO(mount_FS("/./flash0"), fs::kExists);
    EXPECT_ERRNO(mount_FS("flash2"), fs::kNoEntry);
    EXPECT_ERRNO(format_FS("flash0"), fs::kInvalid);
    EXPECT_EQ(test::readFile("/tmp/d/file"), "0123456789");
}

TEST_F(FileApi, CountsWholeItemsAndKeepsErrnoOnSuccess) {
    const CalFile file(fopen_FS("/tmp/d/file", "r+"));
    char buffer[12];
    errno = 77;
    // Ten bytes hold three whole items of 3 bytes; the tenth byte makes no item, so 3 is returned
    // and the end of the file is reached.
    EXPECT_EQ(fread_FS(buffer, 3, 4, file.get()), 3U);
    EXPECT_EQ(feof_FS(file.get()), 1);
    EXPECT_EQ(fseek_FS(file.get(), -10, SEEK_END), 0);
    EXPECT_EQ(feof_FS(file.get()), 0);
    EXPECT_EQ(ferror_FS(file.get()), 0);
    EXPECT_EQ(errno, 77);

    // SIZE_MAX / 2 + 2 is half the range plus 1, so twice that is the whole range plus 2. A
    // product that wrapped would pass as a write of two bytes from the buffer.
    EXPECT_EQ(fwrite_FS(buffer, SIZE_MAX / 2 + 2, 2, file.get()), 0U) << "the product wraps round to 2";
    EXPECT_EQ(fwrite_FS(nullptr, 1, 1, file.get()), 0U);
    EXPECT_EQ(errno, fs::kInvalid);
    EXPECT_EQ(ferror_FS(file.get()), 1);
    // The size, 10, plus LONG_MAX does not fit in a long. The position stays 0, where the last
    // successful seek put it.
    EXPECT_ERRNO(fseek_FS(file.get(), LONG_MAX, SEEK_END), fs::kInvalid);
    EXPECT_EQ(ftell_FS(file.get()), 0);
}

TEST_F(FileApi, HasTwentyHandlesAndTrustsNoOther) {
    std::vector<CalFile> files;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(files.emplace_back(fopen_FS("/tmp/d/file", "r")));
    }
    EXPECT_EQ(openError("/tmp/d/file", "r"), fs::kTooManyOpenFiles);
    EXPECT_EQ(access_FS("/tmp/d/file"), 0);

    // Points 8 bytes past the start of a real handle: an address close to a handle must not be
    // taken for one.
    auto* inside = reinterpret_cast<file_FS*>(reinterpret_cast<char*>(files[0].get()) + 8);
    EXPECT_ERRNO(fseek_FS(inside, 0, SEEK_SET), fs::kBadHandle);
    EXPECT_ERRNO(ftell_FS(inside), fs::kBadHandle);
    EXPECT_ERRNO(closedir_FS(inside), fs::kBadHandle);
    EXPECT_ERRNO(fclose_FS(nullptr), fs::kBadHandle);

    // closedir_FS on a file's handle fails and yet ends it. ftell_FS has to be asked before the
    // next open, which may hand out the same handle again.
    file_FS* const handle = files[0].get();
    EXPECT_ERRNO(closedir_FS(handle), fs::kBadHandle);
    EXPECT_ERRNO(ftell_FS(handle), fs::kBadHandle);
    EXPECT_EQ(openError("/tmp/d/file", "r"), 0) << "the wrong kind of close gives the handle back too";
}

TEST_F(FileApi, TheRootListsTheMountedVolumes) {
    EXPECT_THAT(namesIn("/"), ElementsAre("flash0", "flash1", "tmp"));
    filestat_FS root;
    filestat_FS flash0;
    filestat_FS flash1;
    ASSERT_EQ(stat_FS("/", &root) | stat_FS("/flash0", &flash0) | stat_FS("/flash1/", &flash1), 0);
    EXPECT_EQ(root.mode, 0x21FF);
    EXPECT_EQ(flash0.mode, 0x2007);
    EXPECT_EQ(flash0.device, 9U);
    EXPECT_EQ(flash1.device, 10U);
}

TEST_F(FileApi, AListingSurvivesTheRemovalAndMovingOfItsEntries) {
    for (const char* name : {"/tmp/d/b", "/tmp/d/c", "/tmp/d/e"}) {
        test::writeFile(name, "");
    }
    std::vector<std::string> names;
    for (cal::fs::ListIterator entry(opendir_FS("/tmp/d")); entry.next();) {
        const std::string path = "/tmp/d/" + names.emplace_back(entry.name());
        // The size counts the name just added: file and c are unlinked, b and e renamed, the
        // second rename replacing /tmp/moved. After the fourth entry the directory is empty and
        // only the open listing keeps it, hence kBusy instead of kNotEmpty.
        EXPECT_EQ(names.size() % 2 == 0 ? rename_FS(path.c_str(), "/tmp/moved") : unlink_FS(path.c_str()), 0);
        EXPECT_ERRNO(rmdir_FS("/tmp/d"), names.size() == 4 ? fs::kBusy : fs::kNotEmpty);
    }
    EXPECT_THAT(names, ElementsAre("file", "b", "c", "e"));
}

TEST_F(FileApi, RelativePathsStartInTheWorkingDirectoryUntilItsVolumeGoes) {
    ASSERT_EQ(mkdir_FS("/tmp/d/here", 0777), 0);
    changeDirectory("/tmp/d/here");
    EXPECT_EQ(test::readFile("../file"), "0123456789");
    EXPECT_EQ(access_FS("../../../flash0"), 0);
    EXPECT_ERRNO(rmdir_FS("/tmp/d/here"), fs::kBusy);

    ASSERT_EQ(unmount_FS("tmp") | mount_FS("tmp"), 0);
    // The path now starts at the root, since the working directory went with its volume; for the
    // same reason the directory is no longer busy below.
    EXPECT_EQ(test::readFile("tmp/d/file"), "0123456789");
    EXPECT_EQ(rmdir_FS("/tmp/d/here"), 0);
}

TEST_F(FileApi, AnUnmountCommitsAndLeavesItsHandlesToBeClosed) {
    file_FS* file = fopen_FS("/flash1/file", "w");
    ASSERT_EQ(fwrite_FS("text", 4, 1, file), 1U);
    ASSERT_EQ(unmount_FS("flash1"), 0);
    EXPECT_ERRNO(ftell_FS(file), fs::kBadHandle);
    // The handle outlives its volume and is good for one close; the second close finds it gone.
    EXPECT_EQ(fclose_FS(file), 0);
    EXPECT_EQ(fclose_FS(file), -1);
    mBoard.restart();
    EXPECT_EQ(test::readFile("/flash1/file"), "text");
}

TEST_F(FileApi, WrappersMakeAndRemoveWholeTreesDurably) {
    // Deeper than there are handles.
    std::string deep = "/flash0/top";
    // Thirty levels with doubled slashes: a walk that kept a handle open per level would run out
    // at twenty.
    for (int level = 0; level < 30; ++level) {
        deep += "//d";
    }
    ASSERT_EQ(CalPath(deep).mkdirRecursive(), 0);
    ASSERT_EQ(CalPath(deep + "/").mkdirRecursive(), 0);
    test::writeFile("/flash0/top/d/file", "text");
    EXPECT_EQ(CalPath(deep).type(), cal::fs::PathType::Directory);
    EXPECT_EQ(CalPath("/flash0/top/d/file").type(), cal::fs::PathType::File);
    EXPECT_ERRNO(CalPath("/flash0/top/d/file/below").mkdirRecursive(), fs::kExists);
    EXPECT_ERRNO(CalRmdirRecursive("/flash0/top/d/file"), fs::kBadHandle);

    // 7 + 1015 + 3 makes 1025 characters. The path names the existing top directory, so its length
    // is what is refused.
    EXPECT_ERRNO(CalRmdirRecursive(("/flash0" + std::string(1015, '/') + "top").c_str()), fs::kNameTooLong);
    EXPECT_EQ(CalPath("/flash0/top").rmdirRecursive(), 0);
    mBoard.restart();
    EXPECT_EQ(CalPath("/flash0/top").type(), cal::fs::PathType::Missing);
}

TEST_F(FileApi, SyncCommitsOnlyTheVolumeOfThePath) {
    ASSERT_EQ(mkdir_FS("/flash0/zero", 0777) | mkdir_FS("/flash1/one", 0777), 0);
    // Neither path exists; the volume that each lies on is what counts. flash0 is not synced, so
    // its new directory is lost in the restart.
    EXPECT_EQ(CalSyncVolume("/tmp/x") | CalSyncVolume("/flash1/a"), 0);
    mBoard.restart();
    EXPECT_THAT(namesIn("/flash0"), ElementsAre());
    EXPECT_THAT(namesIn("/flash1"), ElementsAre("one"));
}

TEST(CalDirName, GivesTheDirectoryPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"/flash0/a/b", "/flash0/a"},
        {"/flash0/a/", "/flash0/a"},
        {"/a//b", "/a"},
        {"/file", "/"},
        {"//", "/"},
        {"file", ""},
        {"", ""},
    };
    // A path without a slash has an empty directory part, while the root keeps its slash.
    // FileModel::pickPath() relies on the latter for entries in its root.
    for (const auto& [path, directory] : cases) {
        EXPECT_EQ(CalDirName(path), directory) << path;
    }
}

}  // namespace
