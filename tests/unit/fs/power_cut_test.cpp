// Each workload runs once while its flash operations are recorded. Replaying the first N of them, the last only in
// part, gives the cells as a power cut at that operation leaves them, without running the workload N times.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>

#include "fs/drivers/spi_nor_flash.h"
#include "fs/ftl/ftl_volume.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/support/bare_media.h"
#include "tests/unit/fs/file_model.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tests/unit/support/soak.h"

namespace {

using test::FileTree;
using Operations = std::vector<sim::NorOperation>;

constexpr std::uint32_t kBlockSize = 0x10000;
constexpr std::size_t kSectorSize = 512;

struct Rig {
    const char* name;
    bool realDriver;
    std::uint32_t blocks;
    unsigned oneIn;  // the share of the operations that a short run cuts at
    // And how often it cuts in each kind of step of a data or transfer block, and of a map block, spread over the
    // operations of that kind, and with other outcomes where they are fewer.
    unsigned perKind;
    unsigned perMapKind;
};

// What an operation does to which kind of block. The steps of a commit and of a block transfer differ in it: an erase,
// or a program of a word of the header, of a tag or of a payload, of a data, transfer or map block; and which bytes
// the program leaves as they are.
using StepKind = std::uint32_t;
constexpr unsigned kUseShift = 16;
constexpr std::uint32_t kMapBlock = 3;

StepKind kindOf(const sim::NorOperation& operation, cc::ByteView cells) {
    constexpr std::uint32_t kStateOffset = 8;
    constexpr std::uint32_t kHeaderWords = 12;
    constexpr std::uint32_t kHeaderArea = 2 * kSectorSize;
    const std::uint32_t block = operation.address - operation.address % kBlockSize;
    const auto state = cc::loadBe<std::uint32_t>(cells.subspan(block + kStateOffset));
    const std::uint32_t use = state == 0xFFFFFFFF ? 1 : state == 0xFFFFFFFD ? 2 : kMapBlock;
    if (operation.isErase()) {
        return use << kUseShift;
    }
    const std::uint32_t offset = operation.address - block;
    const std::uint32_t field = offset < kHeaderWords ? offset / 4 : offset < kHeaderArea ? 3 : 4;
    std::uint32_t untouched = 0;
    for (std::size_t i = 0; i < operation.data.size() && operation.data.size() <= 4; ++i) {
        untouched |= operation.data[i] == 0xFF ? 1U << i : 0;
    }
    return use << kUseShift | field << 8 | untouched << 1 | 1;
}

// What one commit ends.
struct Step {
    std::size_t operations;
    std::optional<FileTree> tree;  // nothing while the volume is not formatted
};

// File data is overwritten in place, so until the commit each of its sectors may be the old or the new one.
bool isMixOf(const FileTree& found, const FileTree& before, const FileTree& after) {
    return found.size() == before.size() && std::ranges::all_of(found, [&](const auto& entry) {
               const auto& [path, contents] = entry;
               if (!before.contains(path) || contents == before.at(path)) {
                   return before.contains(path);
               }
               const bool inPlace = path == "/patched" && contents->size() == before.at(path)->size();
               for (std::size_t at = 0; inPlace && at < contents->size(); at += kSectorSize) {
                   const auto sector = [at](const std::optional<std::string>& text) {
                       return text->substr(at, kSectorSize);
                   };
                   if (sector(contents) != sector(before.at(path)) && sector(contents) != sector(after.at(path))) {
                       return false;
                   }
               }
               return inPlace;
           });
}

class PowerCuts : public testing::TestWithParam<Rig> {
protected:
    PowerCuts() {
        const auto record = [this](const sim::NorOperation& operation) { mRecorded.push_back(operation); };
        mBoard.chip(1).onOperation = record;
        mBare.onOperation = record;
        EXPECT_EQ(mDriver.configure(), 0);
    }

    ~PowerCuts() override { mBoard.powerCycle(); }

    cc::ByteSpan cells() { return GetParam().realDriver ? mBoard.cells(1).first(mBare.size()) : mBare.cells; }
    sim::UnstableBits& unstableBits() { return GetParam().realDriver ? mBoard.chip(1).unstable : mBare.unstable; }

    // 0, or the errno of the creation or the mount; the mount includes the volume's check.
    int start() {
        mBoard.powerCycle();
        fs::FlashChip& chip = GetParam().realDriver ? static_cast<fs::FlashChip&>(mDriver) : mBare;
        const bool mounted =
            fs::withErrno([&] { fs::ftl::ftl_create(chip, mBare.region); }) == 0 && mount_FS("nor") == 0;
        return mounted ? 0 : errno;
    }

    void format() {
        ASSERT_EQ(format_FS("nor"), 0);
        ASSERT_EQ(mount_FS("nor"), 0);
        mTree = FileTree();
    }

    void put(const std::string& path, std::size_t size, const char* mode = "w", long offset = 0) {
        const std::string bytes = test::randomText(mRandom, size);
        file_FS* file = fopen_FS(("/nor" + path).c_str(), mode);
        ASSERT_EQ(fseek_FS(file, offset, SEEK_SET), 0) << path;
        ASSERT_EQ(fwrite_FS(bytes.data(), 1, size, file), size) << path;
        ASSERT_EQ(fclose_FS(file), 0);
        std::optional<std::string>& contents = (*mTree)[path];
        contents = mode[0] == 'w'   ? bytes
                   : mode[0] == 'a' ? contents.value_or("") + bytes
                                    : contents->replace(offset, size, bytes);
    }

    void rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(rename_FS(("/nor" + from).c_str(), ("/nor" + to).c_str()), 0);
        (*mTree)[to] = mTree->extract(from).mapped();
    }

    void remove(const std::string& path) {
        ASSERT_EQ(unlink_FS(("/nor" + path).c_str()), 0);
        mTree->erase(path);
    }

    void commit() {
        ASSERT_EQ(fflush_FS(nullptr), 0);
        mSteps.push_back({mRecorded.size(), mTree});
    }

    void beginRecording() {
        mStartCells.assign(cells().begin(), cells().end());
        mRecorded.clear();
        mSteps = {{0, mTree}};
    }

    // Leaves about 90 sectors free.
    void fill() {
        ASSERT_EQ(mkdir_FS("/nor/directory", 0777), 0);
        (*mTree)["/directory"] = std::nullopt;
        put("/patched", 5000);
        commit();
        CalVolumeUsage usage;
        for (int i = 0; CalGetVolumeUsage("nor", &usage) == 0 && usage.freeBytes > 100 * kSectorSize; ++i) {
            put("/resting" + std::to_string(i), std::min<std::size_t>(70'000, usage.freeBytes - 90 * kSectorSize));
            commit();
        }
    }

    void churn(int rounds) {
        for (int round = 0; round < rounds; ++round) {
            const std::string name = "/directory/" + std::string(1 + round % 3 * 150, 'n');
            put("/next", 1 + mRandom() % 5000);
            rename("/next", name);
            put("/log", 300, round % 8 == 0 ? "w" : "a");
            commit();
            put("/patched", 1500, "r+", static_cast<long>(mRandom() % 3000));
            commit();
            if (round % 2 == 1) {
                // It goes onto the removal list, which the next mount must work off.
                file_FS* held = fopen_FS(("/nor" + name).c_str(), "r");
                remove(name);
                commit();
                ASSERT_EQ(fclose_FS(held), 0);
                commit();
            }
        }
    }

    // Makes the busy blocks look 230 erases older than the others, and returns those.
    std::vector<std::uint32_t> ageBusyBlocks(const std::vector<bool>& busy) {
        std::vector<std::uint32_t> resting;
        for (std::uint32_t block = 0; block < busy.size(); ++block) {
            cc::storeBe<std::uint32_t>(cells().subspan(block * kBlockSize + 4), busy[block] ? 232 : 2);
            if (!busy[block]) {
                resting.push_back(block);
            }
        }
        return resting;
    }

    [[nodiscard]] std::vector<bool> erasedBlocks() const {
        std::vector<bool> erased(GetParam().blocks);
        for (const sim::NorOperation& operation : mRecorded) {
            erased[operation.address / kBlockSize] = erased[operation.address / kBlockSize] || operation.isErase();
        }
        return erased;
    }

    void cutEverywhere() {
        const Operations workload = mRecorded;
        const std::vector<unsigned> sampled = sample(workload);
        cc::Bytes image = mStartCells;
        auto step = mSteps.begin();
        for (std::size_t index = 0; index < workload.size() && !HasFailure(); ++index) {
            while (std::next(step)->operations <= index) {
                ++step;
            }
            for (unsigned cut = 0; cut < sampled[index] && !HasFailure(); ++cut) {
                SCOPED_TRACE("cut in operation " + std::to_string(index));
                cutAndRecover(image, {}, workload[index], step->tree, std::next(step)->tree, 2);
                ++mCuts;
            }
            workload[index].apply(image);
        }
        std::printf("%zu operations, %u cuts and %u more during recovery, %u block transfers, %zu kinds of step\n",
                    workload.size(), mCuts, mLaterCuts, mTransfers, mCutsOfKind.size());
    }

    test::FlashBoard mBoard;
    std::optional<FileTree> mTree;
    unsigned mTransfers = 0;

private:
    // Kinds of operation, in the order of the operations, each as the cells were before it.
    [[nodiscard]] std::vector<StepKind> kindsOf(const Operations& operations, cc::Bytes image) const {
        std::vector<StepKind> kinds;
        for (const sim::NorOperation& operation : operations) {
            kinds.push_back(kindOf(operation, image));
            operation.apply(image);
        }
        return kinds;
    }

    // How often to cut in each operation: every erase once, and a seeded share of the others, erases and writes to
    // the first words of a block being few and deciding the most; then the cuts of each kind of step. Those of a map
    // block are more, since few of their outcomes can mislead a mount: a header that seems to be of a newer map block,
    // a tag that seems to be another page's.
    std::vector<unsigned> sample(const Operations& workload) {
        std::vector<unsigned> sampled(workload.size());
        const std::vector<StepKind> kinds = kindsOf(workload, mStartCells);
        std::map<StepKind, std::vector<std::size_t>> ofKind;
        for (std::size_t index = 0; index < workload.size(); ++index) {
            ofKind[kinds[index]].push_back(index);
            const unsigned oneIn = workload[index].address % kBlockSize < 12 ? GetParam().oneIn / 16 : GetParam().oneIn;
            sampled[index] = test::soaking() || workload[index].isErase() || mRandom() % oneIn == 0 ? 1 : 0;
        }
        for (const auto& [kind, indices] : ofKind) {
            const unsigned count = kind >> kUseShift == kMapBlock ? GetParam().perMapKind : GetParam().perKind;
            for (unsigned i = 0; i < count; ++i) {
                ++sampled[indices[i * indices.size() / count]];
            }
        }
        for (std::size_t index = 0; index < workload.size(); ++index) {
            mCutsOfKind[kinds[index]] += sampled[index];
        }
        return sampled;
    }

    // Of the kinds of step that the recovery took, one that has been cut the least so far.
    std::size_t laterCut(const Operations& recovery, const cc::Bytes& image) {
        const std::vector<StepKind> kinds = kindsOf(recovery, image);
        std::vector<std::size_t> least;
        for (std::size_t index = 0; index < kinds.size(); ++index) {
            const unsigned cuts = mCutsOfKind[kinds[index]];
            if (!least.empty() && cuts < mCutsOfKind[kinds[least.front()]]) {
                least.clear();
            }
            if (least.empty() || cuts == mCutsOfKind[kinds[least.front()]]) {
                least.push_back(index);
            }
        }
        const std::size_t index = least[mRandom() % least.size()];
        ++mCutsOfKind[kinds[index]];
        return index;
    }

    void cutAndRecover(cc::Bytes image, sim::UnstableBits unstable, const sim::NorOperation& cut,
                       const std::optional<FileTree>& before, const std::optional<FileTree>& after, int laterCuts) {
        cut.applyPartly(image, mRandom(), unstable);
        std::ranges::copy(image, cells().begin());
        unstableBits() = unstable;
        mRecorded.clear();
        const int error = start();
        const Operations recovery = mRecorded;
        const cc::Bytes transferState = {0xFF, 0xFF, 0xFF, 0xFD};
        mTransfers += std::ranges::count(recovery, transferState, &sim::NorOperation::data) != 0 ? 1 : 0;

        // Only a format ends with an empty volume.
        if (error == fs::kInvalid && after->empty()) {
            ASSERT_EQ(format_FS("nor"), 0);
            ASSERT_EQ(mount_FS("nor"), 0);
        } else {
            ASSERT_EQ(error, 0);
            const FileTree found = test::readTree("/nor");
            ASSERT_TRUE(found == before || found == after || (before && isMixOf(found, *before, *after)));
        }
        test::writeFile("/nor/afterwards", "still writable");

        if (laterCuts != 0 && !recovery.empty()) {
            const std::size_t index = laterCut(recovery, image);
            SCOPED_TRACE("and in operation " + std::to_string(index) + " of the recovery");
            std::for_each_n(recovery.begin(), index,
                            [&](const sim::NorOperation& done) { done.apply(image, unstable); });
            ++mLaterCuts;
            cutAndRecover(std::move(image), std::move(unstable), recovery[index], before, after, laterCuts - 1);
        }
    }

    fs::QspiPort mPort{1};
    fs::SpiNorFlash mDriver{mPort, *fs::probeSpiNorChip(mPort)};
    test::BareChip mBare{GetParam().blocks, kBlockSize};
    std::mt19937 mRandom{1};
    cc::Bytes mStartCells;
    Operations mRecorded;
    std::vector<Step> mSteps;
    unsigned mCuts = 0;
    unsigned mLaterCuts = 0;
    std::map<StepKind, unsigned> mCutsOfKind;
};

TEST_P(PowerCuts, KeepTheLastCommitWhileABlankChipIsFormattedAndFilled) {
    beginRecording();
    ASSERT_EQ(start(), fs::kInvalid);
    format();
    commit();
    fill();
    cutEverywhere();
}

TEST_P(PowerCuts, KeepTheLastCommitWhileAFullVolumeIsChangedAndCollected) {
    ASSERT_EQ(start(), fs::kInvalid);
    format();
    fill();
    beginRecording();
    churn(12);
    ASSERT_GE(std::ranges::count(erasedBlocks(), true), 3);
    cutEverywhere();
}

TEST_P(PowerCuts, KeepTheLastCommitWhileRestingDataIsMovedForWear) {
    ASSERT_EQ(start(), fs::kInvalid);
    format();
    fill();
    beginRecording();
    churn(12);
    const std::vector<std::uint32_t> resting = ageBusyBlocks(erasedBlocks());
    ASSERT_FALSE(resting.empty());

    beginRecording();
    ASSERT_EQ(start(), 0);
    churn(5);
    const std::vector<bool> erased = erasedBlocks();
    ASSERT_TRUE(std::ranges::any_of(resting, [&](std::uint32_t block) { return erased[block]; }));
    cutEverywhere();
}

TEST_P(PowerCuts, LeaveTheOldVolumeOrNoneWhileItIsFormattedAgain) {
    ASSERT_EQ(start(), fs::kInvalid);
    format();
    fill();
    churn(4);
    beginRecording();
    ASSERT_EQ(unmount_FS("nor"), 0);
    format();
    commit();
    cutEverywhere();
}

INSTANTIATE_TEST_SUITE_P(Rigs, PowerCuts,
                         // The larger one has more map pages than their cache holds.
                         testing::Values(Rig{"RealDriver", true, 9, 160, 1, 4}, Rig{"BareChip", false, 18, 48, 4, 32}),
                         [](const auto& rig) { return rig.param.name; });

TEST(PowerCut, InTheMiddleOfAWriteLeavesTheOldFileOnFlash0) {
    test::MountedVolumes board;
    test::writeFile("/flash0/file", "old");
    board.cutPowerAfter(100);
    file_FS* file = fopen_FS("/flash0/file", "w");
    const std::string contents(100'000, 'n');
    EXPECT_THROW(fwrite_FS(contents.data(), 1, contents.size(), file), sim::PowerCut);
    board.restart();
    EXPECT_EQ(fclose_FS(file), -1);
    EXPECT_EQ(errno, fs::kIoError);
    EXPECT_EQ(test::readFile("/flash0/file"), "old");
}

}  // namespace
