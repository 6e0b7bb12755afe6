/*
 * Uses the mounted flash volumes from several threads at once. In the first test three tasks work
 * in directories of their own on two chips while the main thread flushes and remounts tmp; after a
 * restart the trees on flash must equal the tasks' models. The second tries to mount a volume
 * while another thread formats it.
 */
#include <gtest/gtest.h>

#include <list>

#include "fs/volume/volume_manager.h"
#include "tests/support/thread.h"
#include "tests/unit/fs/file_model.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

// The chips take their time, so every write lets the other tasks in.
TEST(FsTasks, ShareVolumesAndTheFlashController) {
    test::MountedVolumes board;
    for (const unsigned place : {0U, 1U}) {
        board.chip(place).timing = board.chip(place).part().typical;
    }
    const std::string roots[] = {"/flash0/a", "/flash0/b", "/flash1/c"};
    std::vector<test::FileTree> trees(std::size(roots));
    {
        // The tasks end with this block, so their trees are complete before they are compared.
        std::list<test::Thread> tasks;
        for (unsigned i = 0; i < trees.size(); ++i) {
            ASSERT_EQ(mkdir_FS(roots[i].c_str(), 0777), 0);
            tasks.emplace_back([&, i] {
                test::FileModel model({.root = roots[i], .seed = i + 1});
                model.run(400);
                trees[i] = model.tree();
            });
        }
        for (int i = 0; i < 5; ++i) {
            threadSleep(20);
            EXPECT_EQ(fflush_FS(nullptr) | unmount_FS("tmp") | mount_FS("tmp"), 0);
        }
    }
    ASSERT_EQ(fflush_FS(nullptr), 0);
    board.restart();
    for (unsigned i = 0; i < trees.size(); ++i) {
        EXPECT_TRUE(test::readTree(roots[i]) == trees[i]) << roots[i];
    }
}

TEST(FsTasks, AreRefusedWhileAnotherFormatsTheVolume) {
    test::MountedVolumes board;
    board.chip(1).timing = board.chip(1).part().typical;
    ASSERT_EQ(unmount_FS("flash1"), 0);
    test::Thread formatter([] { EXPECT_EQ(format_FS("flash1"), 0); });
    // Gives the formatter time to start; otherwise the mount could come first and succeed.
    threadSleep(1);
    EXPECT_EQ(mount_FS("flash1"), -1);
    EXPECT_EQ(errno, fs::kBusy);
    // Only the volume being formatted is refused, others stay usable.
    EXPECT_EQ(access_FS("/tmp"), 0);
    formatter.join();
    EXPECT_EQ(mount_FS("flash1"), 0);
}

}  // namespace
