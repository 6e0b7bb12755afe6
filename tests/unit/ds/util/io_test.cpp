#include <gmock/gmock.h>

#include "ds/util/io/cal_directory_helper.h"
#include "ds/util/io/cal_file_system_info.h"
#include "ds/util/io/directory.h"
#include "ds/util/io/file.h"
#include "ds/util/io/path.h"
#include "tests/unit/support/mounted_volumes.h"

namespace ds::util::io {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using SearchOption = IDirectoryInfo::SearchOption;

auto failsWith(const char* text) {
    return testing::ThrowsMessage<std::ios_base::failure>(testing::StartsWith(text));
}

std::vector<std::string> namesOf(const auto& infos) {
    std::vector<std::string> names;
    for (const auto& info : infos) {
        names.push_back(info->getFullName());
    }
    return names;
}

TEST(Path, ResolvesWithoutClimbingAboveTheRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"a//b/../c/.", "/a/c"}, {"../b", "/b"}, {"", "/"}, {"/..", "/"}, {"a\\b\\", "/a/b"}, {"/a/b/../../../c", "/c"},
    };
    for (const auto& [path, resolved] : cases) {
        EXPECT_EQ(Path::Resolve(path), resolved);
    }
}

class Tree : public testing::Test {
protected:
    Tree() {
        test::writeFile("/flash0/a/x.y.z", "12345");
        test::writeFile("/flash0/a/b/c/deep", "123");
        test::writeFile("/flash0/ab", "");
    }

    test::MountedVolumes volumes;
    CalFileSystemInfo info;
};

TEST_F(Tree, IsListedReadAndExtendedByTheHelpers) {
    EXPECT_THAT(Directory::GetDirectories("/flash0/"), ElementsAre("/flash0/a/"));
    EXPECT_THAT(Directory::GetFiles("/flash0/a"), ElementsAre("/flash0/a/x.y.z"));
    EXPECT_THAT(Directory::GetFiles("/flash0/none"), IsEmpty());

    EXPECT_EQ(cc::asText(File::ReadAllBytes("/flash0/a/x.y.z")), "12345");
    EXPECT_THAT(File::ReadAllBytes("/flash0/ab"), IsEmpty());
    EXPECT_THAT([] { File::ReadAllBytes("/flash0/none"); }, failsWith("File error \"/flash0/none\""));
    EXPECT_THAT([] { File::ReadAllBytes("ab"); }, failsWith("Not an absolute path \"ab\""));

    Directory::Create("/flash0/a");
    Directory::Create("/flash0/p/q/r/");
    EXPECT_TRUE(isDirectory("/flash0/p/q/r/"));
    EXPECT_THAT([] { Directory::Create("flash0/a/"); }, failsWith("must be absolute dir \"flash0/a\""));
    EXPECT_THAT([] { Directory::Create("/flash0/ab/c"); }, failsWith("mkdir failed \"/flash0/ab/c\""));
}

TEST_F(Tree, IsSearchedAndMeasuredThroughADirectoryObject) {
    const auto a = info.getDirectoryInfo("/flash0/a/b/..");
    EXPECT_THAT(namesOf(a->getFiles(SearchOption::TopDirectoryOnly)), ElementsAre("/flash0/a/x.y.z"));
    EXPECT_THAT(namesOf(a->getFiles(SearchOption::AllDirectories)),
                UnorderedElementsAre("/flash0/a/x.y.z", "/flash0/a/b/c/deep"));
    EXPECT_THAT(namesOf(a->getDirectories(SearchOption::AllDirectories)), ElementsAre("/flash0/a/b", "/flash0/a/b/c"));
    EXPECT_THAT(a->getFiles(SearchOption{2}), IsEmpty());

    std::uint64_t size = 99;
    EXPECT_EQ(a->getSize(size, false), 0);
    EXPECT_EQ(size, 5U);
    EXPECT_EQ(a->getSize(size, true), 0);
    EXPECT_EQ(size, 8U);

    EXPECT_TRUE(a->contains("/flash0/a/b/c/deep"));
    EXPECT_TRUE(a->contains(*info.getDirectoryInfo("/flash0/a/b")));
    for (const char* outside : {"/flash0/a", "/flash0/ab", "/flash0/a/none", "/flash0/a/../ab"}) {
        EXPECT_FALSE(a->contains(outside)) << outside;
    }
}

TEST_F(Tree, GivesBackAllHandlesWhenItIsTooDeepToWalk) {
    Directory::Create("/tmp/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21");
    std::uint64_t size = 0;
    EXPECT_EQ(CalDirectoryHelper::getSize("/tmp", size, true), CalDirectoryHelper::kOpenFailed);
    EXPECT_EQ(CalDirectoryHelper::getSize("/tmp/1/2/3", size, true), CalDirectoryHelper::kOk);
}

TEST_F(Tree, DescribesItsFilesAndVolumes) {
    const auto file = info.getFileInfo("/flash0/a/x.y.z");
    EXPECT_EQ(file->getNameWithoutExtension(), "x.y");
    EXPECT_EQ(file->getExtension(), ".z");
    EXPECT_EQ(info.getFileInfo("/flash0/ab")->getExtension(), "");
    EXPECT_EQ(file->getSize(), 5U);
    EXPECT_EQ(file->getParent()->getName(), "a");
    EXPECT_EQ(info.getDirectoryInfo("/")->getVolume(), nullptr);

    const auto volume = file->getVolume();
    EXPECT_TRUE(volume->isReady() && volume->contains(*file));
    const std::uint64_t free = volume->getFreeSize();
    test::writeFile("/flash0/large", cc::Bytes(100'000));
    EXPECT_LE(volume->getFreeSize(), free - 100'000);
    EXPECT_NEAR(volume->getPercentFreeSpace(), 0.95, 0.05);
    EXPECT_FALSE(info.getVolumeInfo("none")->isReady());
    EXPECT_EQ(info.getVolumeInfo("none")->getPercentFreeSpace(), 0.0F);
    EXPECT_THAT(namesOf(info.getVolumes()), testing::IsSupersetOf({"/flash0", "/flash1", "/tmp"}));
}

TEST_F(Tree, LosesForGoodWhatAnObjectRemoves) {
    const auto a = info.getDirectoryInfo("/flash0/a");
    const auto file = info.getFileInfo("/flash0/ab");
    EXPECT_THAT([&] { a->remove(false); }, failsWith("cant remove dir \"/flash0/a\""));
    a->remove(true);
    file->remove();
    volumes.restart();
    EXPECT_FALSE(a->exists() || file->exists());
    EXPECT_THAT([&] { file->remove(); }, failsWith("delete failed \"/flash0/ab\""));
}

}  // namespace
}  // namespace ds::util::io
