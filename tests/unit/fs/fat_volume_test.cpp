// FAT volumes against mkfs.fat, mtools and fsck.fat.
#include "fs/fat/fat_volume.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <sstream>

#include "cc/crc.h"
#include "cc/text.h"
#include "fs/mount/mount.h"
#include "fs/volume/path_resolver.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/support/bare_media.h"
#include "tests/unit/fs/file_model.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tests/unit/support/soak.h"

namespace {

using fs::fat::FatType;
using test::readFile;
using test::writeFile;

struct Size {
    FatType type;
    int bits;
    std::uint32_t sectors;
};
constexpr Size kFat12{FatType::Fat12, 12, 2880};
constexpr Size kFat16{FatType::Fat16, 16, 8401};
constexpr Size kFat32{FatType::Fat32, 32, 66700};

std::uint32_t firstClusterOf(cc::ByteView entry) {
    return cc::loadLe<std::uint16_t>(entry.subspan(26)) | std::uint32_t{cc::loadLe<std::uint16_t>(entry.subspan(20))}
                                                              << 16;
}

// The access date that marks an entry as a half of a rename, as docs/fat-volumes.md gives it.
std::uint16_t renameMark(cc::ByteView entry, bool isOld) {
    cc::Bytes shared{entry[11]};
    shared.insert(shared.end(), entry.begin() + 13, entry.begin() + 18);
    shared.insert(shared.end(), entry.begin() + 22, entry.begin() + 26);
    const std::uint32_t check = cc::Crc32::of(shared) % 2047;
    return static_cast<std::uint16_t>(check >> 4 << 9 | 15 << 5 | (check & 15) << 1 | (isOld ? 1 : 0));
}

class Fat : public testing::Test {
protected:
    Fat() {
        FsModuleList(FsStartPhase::First);
        std::filesystem::create_directories(mFolder);
    }
    ~Fat() override {
        FsRemoveVolume("v");
        std::filesystem::remove_all(mFolder);
    }

    // A power loss and a mount: 0, or its errno. The caches are as small as those of the card.
    int restart() {
        FsRemoveVolume("v");
        mDisk->writesLeft = ~std::uint64_t{0};
        mOptions.device = mDisk;
        mOptions.sectorCount = mDisk->sectorCount();
        fs::fat::fatVolumeName(mOptions);
        return mount_FS("v") == 0 ? 0 : errno;
    }

    // Mounts the card as it was and makes the change, with the power cut where `cut` says. True if the change finished
    // before the cut. It leaves the volume gone and the power back, as the next start finds them.
    bool cutWhile(const cc::Bytes& card, const test::BareDisk::PowerCut& cut, const std::function<void()>& change) {
        FsRemoveVolume("v");
        mDisk->bytes = card;
        EXPECT_EQ(restart(), 0);
        mDisk->writes = 0;
        mDisk->flushes = 0;
        mDisk->cut = cut;
        change();
        const bool finished = !mDisk->isOff;
        FsRemoveVolume("v");
        mDisk->powerOn();
        return finished;
    }

    void create(const Size& size) {
        mDisk = std::make_shared<test::BareDisk>(size.sectors);
        mOptions.type = size.type;
        ASSERT_EQ(restart(), fs::kInvalid);
        ASSERT_EQ(format_FS("v"), 0);
        ASSERT_EQ(mount_FS("v"), 0);
    }

    // Runs a command in a folder in which the disk is the file "disk". Gives its output, and its status unless 0.
    std::string shell(const std::string& command) {
        std::ofstream(mFolder / "disk") << cc::asText(mDisk->bytes);
        const std::string line = cc::concat("cd ", mFolder, " && export PATH=$PATH:/usr/sbin MTOOLS_SKIP_CHECK=1 && (",
                                            command, ") >output 2>&1");
        const int status = std::system(line.c_str());
        return cc::concat(std::ifstream(mFolder / "output").rdbuf()) + (status != 0 ? "failed" : "");
    }
    void takeDiskBack() {
        std::ifstream(mFolder / "disk").read(reinterpret_cast<char*>(mDisk->bytes.data()), mDisk->bytes.size());
    }
    void expectUndamaged() { EXPECT_THAT(shell("fsck.fat -n disk"), testing::Not(testing::EndsWith("failed"))); }

    // Another system has written a file into one copy of the table and left the other as it was before, which a
    // mount must not copy over the first.
    void expectGoesByTheTableInUse(const Size& size, std::uint16_t extendedFlags, std::uint32_t staleCopy) {
        mDisk = std::make_shared<test::BareDisk>(size.sectors);
        ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F ", size.bits, " disk >/dev/null")), "");
        takeDiskBack();
        const cc::Bytes empty = mDisk->bytes;
        const std::string contents = test::randomText(mRandom, 70'000);
        std::ofstream(mFolder / "data") << contents;
        ASSERT_EQ(shell("mcopy -i disk data ::older.bin"), "");
        takeDiskBack();
        if (size.type == FatType::Fat32) {
            for (const std::uint32_t bootSector : {0, 6}) {
                cc::storeLe(mDisk->sector(bootSector).subspan(40), extendedFlags);
            }
        }
        mOptions.sectorCount = mDisk->sectorCount();
        const std::size_t stale = std::size_t{geometry().reservedSectors + staleCopy * geometry().tableSectors} * 512;
        std::copy_n(empty.begin() + static_cast<std::ptrdiff_t>(stale), geometry().tableSectors * 512,
                    mDisk->bytes.begin() + static_cast<std::ptrdiff_t>(stale));
        ASSERT_EQ(shell("mcopy -n -i disk ::older.bin ."), "");
        ASSERT_TRUE(cc::concat(std::ifstream(mFolder / "older.bin").rdbuf()) == contents);

        mOptions.readOnly = true;
        ASSERT_EQ(restart(), 0);
        EXPECT_TRUE(readFile("/v/older.bin") == contents);
        mOptions.readOnly = false;
        ASSERT_EQ(restart(), 0);
        const std::string newer = test::randomText(mRandom, 90'000);
        writeFile("/v/newer.bin", newer);
        ASSERT_EQ(unmount_FS("v"), 0);
        expectUndamaged();
        ASSERT_EQ(shell("mcopy -n -i disk ::older.bin ::newer.bin ."), "");
        EXPECT_TRUE(cc::concat(std::ifstream(mFolder / "older.bin").rdbuf()) == contents);
        EXPECT_TRUE(cc::concat(std::ifstream(mFolder / "newer.bin").rdbuf()) == newer);
    }

    static int removeTree(const char* path) {
        return fs::errorOf([&] {
            fs::FsPathResolve(path, fs::Resolve::Entry, fs::Access::Write)
                .run([](fs::PathOwner& owner, const fs::Place& place) { owner.removeTree(place.entry); });
        });
    }

    fs::fat::Geometry geometry() { return fs::fat::Geometry::read(mDisk->sector(0), mOptions); }
    cc::ByteSpan table(std::uint32_t copy) {
        return mDisk->sector(geometry().reservedSectors + copy * geometry().tableSectors);
    }
    cc::ByteSpan wholeTable(std::uint32_t copy) {
        return cc::ByteSpan(mDisk->bytes)
            .subspan(std::size_t{geometry().reservedSectors + copy * geometry().tableSectors} * 512,
                     std::size_t{geometry().tableSectors} * 512);
    }
    cc::ByteSpan rootEntry(std::size_t index) {
        return mDisk->sector(geometry().firstRootSector()).subspan(32 * index, 32);
    }
    // The root's first sector, where a FAT32 volume keeps it in a cluster.
    std::uint32_t firstRootSector() {
        const fs::fat::Geometry shape = geometry();
        return shape.type == FatType::Fat32 ? shape.sectorOf(shape.rootCluster) : shape.firstRootSector();
    }
    // The entry of that short name in one sector of a directory.
    cc::ByteSpan entryNamed(std::uint32_t sector, std::string_view name) {
        for (std::size_t at = 0; at < 512; at += 32) {
            if (std::string_view(reinterpret_cast<const char*>(mDisk->sector(sector).data() + at), 11) == name) {
                return mDisk->sector(sector).subspan(at, 32);
            }
        }
        ADD_FAILURE() << name;
        return mDisk->sector(sector).subspan(0, 32);
    }

    const std::filesystem::path mFolder = testing::TempDir() + cc::concat("fat", getpid());
    std::shared_ptr<test::BareDisk> mDisk;
    fs::fat::VolumeDescriptor mOptions{
        .device = {}, .name = "v", .tableCacheUnits = 10, .clusterCacheKiB = {1, 1}, .sectorsPerTrack = 64, .heads = 4};
    std::mt19937 mRandom{1};
};

class FatOfEachType : public Fat, public testing::WithParamInterface<Size> {};
INSTANTIATE_TEST_SUITE_P(, FatOfEachType, testing::Values(kFat12, kFat16, kFat32),
                         [](const auto& each) { return std::to_string(each.param.bits); });

TEST_P(FatOfEachType, ReadsWhatOtherToolsWrote) {
    mDisk = std::make_shared<test::BareDisk>(GetParam().sectors);
    const std::string contents = test::randomText(mRandom, 300'001);
    std::ofstream(mFolder / "data") << contents;
    const std::string longName = "A long name " + std::string(200, 'n') + ".tar.gz";
    ASSERT_EQ(
        shell(cc::concat("mkfs.fat -s 1 -n LABEL -F ", GetParam().bits, " disk >/dev/null && mmd -i disk ::Folder ",
                         "&& mcopy -i disk data ::readme.txt && mcopy -i disk data '::Folder/", longName, "'")),
        "");
    takeDiskBack();

    ASSERT_EQ(restart(), 0);
    EXPECT_TRUE(test::readTree("/v") ==
                (test::FileTree{{"/Folder", {}}, {"/readme.txt", contents}, {"/Folder/" + longName, contents}}));
    EXPECT_TRUE(readFile("/v/FOLDER/../README.TXT") == contents);
}

TEST_P(FatOfEachType, AgreesWithAModelAndWithOtherTools) {
    mOptions.writeThrough = GetParam().type == FatType::Fat16;
    create(GetParam());
    ASSERT_EQ(mkdir_FS("/v/m", 0), 0);
    // The smallest volume runs full.
    const bool isSmall = GetParam().type == FatType::Fat12;
    test::FileModel model({.root = "/v/m",
                           .longestWrite = isSmall ? 60'000U : 6000U,
                           .removesOpenFiles = false,
                           .findsParentsFirst = true});
    model.run(8000);
    model.closeAll();
    EXPECT_EQ(model.refusalsForSpace() != 0, isSmall);
    ASSERT_EQ(unmount_FS("v"), 0);

    expectUndamaged();
    ASSERT_EQ(shell("mcopy -s -i disk ::m ."), "");
    for (const auto& [path, contents] : model.tree()) {
        const std::string copy = mFolder.string() + "/m" + path;
        EXPECT_TRUE(contents ? cc::concat(std::ifstream(copy).rdbuf()) == *contents
                             : std::filesystem::is_directory(copy))
            << path;
    }
    ASSERT_EQ(restart(), 0);
    EXPECT_TRUE(test::readTree("/v/m") == model.tree());
}

// Each file and folder of a workload, by a number that stays with it through renames.
struct Thing {
    std::string path;
    std::optional<std::string> contents;  // none for a folder

    bool operator==(const Thing&) const = default;
};
using Things = std::map<int, Thing>;

// A step changes the volume, and the model with it. A step without an action commits.
struct Step {
    std::function<void()> act;
    std::function<void(Things&)> change;
};

// Whether the tree shows each thing in one of the forms that it took between the last commit and the cut, or not at
// all if it was missing in one of them, and nothing else.
bool showsOneOf(const test::FileTree& tree, std::span<const Things> forms) {
    std::map<int, std::vector<Thing>> choices;
    for (const Things& form : forms) {
        for (const auto& [id, thing] : form) {
            choices[id].push_back(thing);
        }
    }
    const auto fits = [](const std::vector<Thing>& each, const test::FileTree::value_type& shown) {
        return std::ranges::any_of(
            each, [&](const Thing& form) { return form.path == shown.first && form.contents == shown.second; });
    };
    std::set<std::string> shown;
    const std::function<bool(std::map<int, std::vector<Thing>>::const_iterator)> match = [&](auto next) {
        if (next == choices.end()) {
            return shown.size() == tree.size();
        }
        const std::vector<Thing>& each = next->second;
        if (each.size() != forms.size() && match(std::next(next))) {
            return true;
        }
        for (const auto& entry : tree) {
            if (!shown.contains(entry.first) && fits(each, entry)) {
                shown.insert(entry.first);
                if (match(std::next(next))) {
                    return true;
                }
                shown.erase(entry.first);
            }
        }
        return false;
    };
    return match(choices.begin());
}

// Clusters that the committed table links and no entry reaches (a file removed since the last commit, or a new one
// whose commit was cut before its entry) fsck.fat -a saves as files of its own in the root, /FSCK0000.REC and on.
test::FileTree withoutSavedChains(test::FileTree tree) {
    std::erase_if(tree, [](const auto& shown) {
        return shown.first.starts_with("/FSCK") && shown.first.ends_with(".REC") && shown.first.size() == 13;
    });
    return tree;
}

// A name that every form holds stays, whichever thing it names: a file that replaces another takes its name in one
// step.
bool keepsEveryName(const test::FileTree& tree, std::span<const Things> forms) {
    for (const auto& [id, thing] : forms.front()) {
        const bool held = std::ranges::all_of(forms, [&](const Things& form) {
            return std::ranges::any_of(form, [&](const auto& each) { return each.second.path == thing.path; });
        });
        if (held && !tree.contains(thing.path)) {
            return false;
        }
    }
    return true;
}

std::string describe(const test::FileTree& tree) {
    std::string text;
    for (const auto& [path, contents] : tree) {
        text += cc::concat(path, contents ? cc::concat(" ", contents->size()) : std::string(" folder"), "\n");
    }
    return text;
}

TEST_P(FatOfEachType, KeepsEveryCommittedChangeWhenThePowerFails) {
    create(GetParam());
    const std::string kept = test::randomText(mRandom, 5000);
    const std::string inner = test::randomText(mRandom, 3000);
    writeFile("/v/A file that is moved", kept);
    writeFile("/v/A file that is removed", std::string(200'000, 'r'));
    ASSERT_EQ(mkdir_FS("/v/old folder", 0), 0);
    writeFile("/v/old folder/inner", inner);
    writeFile("/v/config.txt", "older settings");
    writeFile("/v/Nothing", "");
    // Leaves free entries across two sectors, where a long name that is written in the wrong order would show its
    // short entry without the start of its name.
    const std::string reused = "/v/old folder/" + std::string(200, 'm');
    writeFile(reused, "r");
    ASSERT_EQ(unlink_FS(reused.c_str()), 0);
    ASSERT_EQ(unmount_FS("v"), 0);
    // The workload stays in this part of the disk.
    const cc::Bytes before(mDisk->bytes.begin(), mDisk->bytes.begin() + 1'400'000);

    const std::string longName = "/v/second/" + std::string(200, 'n');
    const std::string grown = test::randomText(mRandom, 1500) + test::randomText(mRandom, 3000);
    const auto put = [](const std::string& path, std::string_view contents, const char* mode) {
        const cal::fs::CalFile file(fopen_FS(path.c_str(), mode));
        fwrite_FS(contents.data(), 1, contents.size(), file.get());
    };
    const auto moveIn = [](Things& things, const std::string& from, const std::string& to) {
        for (auto& [id, thing] : things) {
            if (thing.path == from || thing.path.starts_with(from + "/")) {
                thing.path.replace(0, from.size(), to);
            }
        }
    };
    const Things initial{{1, {"/A file that is moved", kept}},
                         {2, {"/A file that is removed", std::string(200'000, 'r')}},
                         {3, {"/old folder", {}}},
                         {4, {"/old folder/inner", inner}},
                         {10, {"/config.txt", "older settings"}},
                         {14, {"/Nothing", ""}}};
    const std::vector<Step> steps{
        {[] { mkdir_FS("/v/First folder", 0); },
         [](Things& t) {
             t[5] = {"/First folder", {}};
         }},
        {[] { mkdir_FS("/v/second", 0); },
         [](Things& t) {
             t[6] = {"/second", {}};
         }},
        {[] { mkdir_FS("/v/empty", 0); },
         [](Things& t) {
             t[7] = {"/empty", {}};
         }},
        {[&] { put(longName, std::string_view(grown).substr(0, 1500), "w"); },
         [&](Things& t) {
             t[8] = {longName.substr(2), grown.substr(0, 1500)};
         }},
        {},
        {[&] { put(reused, "reused", "w"); },
         [&](Things& t) {
             t[13] = {reused.substr(2), "reused"};
         }},
        {[] { rename_FS("/v/A file that is moved", "/v/second/moved"); },
         [&](Things& t) { moveIn(t, "/A file that is moved", "/second/moved"); }},
        {[] { rename_FS("/v/Nothing", "/v/second/nothing"); },
         [&](Things& t) { moveIn(t, "/Nothing", "/second/nothing"); }},
        {[] { unlink_FS("/v/A file that is removed"); }, [](Things& t) { t.erase(2); }},
        {[&] { put(longName, std::string_view(grown).substr(1500), "a"); }, [&](Things& t) { t[8].contents = grown; }},
        {},
        {[] { rename_FS("/v/second", "/v/First folder/second"); },
         [&](Things& t) { moveIn(t, "/second", "/First folder/second"); }},
        {[] { rename_FS("/v/old folder/inner", "/v/old folder/Inner file"); },
         [&](Things& t) { moveIn(t, "/old folder/inner", "/old folder/Inner file"); }},
        {[&] { put("/v/last", std::string(700, 'l'), "w"); },
         [](Things& t) {
             t[9] = {"/last", std::string(700, 'l')};
         }},
        {[] { rmdir_FS("/v/empty"); }, [](Things& t) { t.erase(7); }},
        {},
        {[] { rename_FS("/v/old folder", "/v/renamed folder"); },
         [&](Things& t) { moveIn(t, "/old folder", "/renamed folder"); }},
        {[] { unlink_FS("/v/renamed folder/Inner file"); }, [](Things& t) { t.erase(4); }},
        {},
        // From a later folder into an earlier one, whose entries are written first.
        {[] { rename_FS("/v/First folder/second/moved", "/v/moved back"); },
         [&](Things& t) { moveIn(t, "/First folder/second/moved", "/moved back"); }},
        // The usual way to replace a file, in its folder, where one write renames, and from another folder.
        {[&] { put("/v/config.new", "newer settings", "w"); },
         [](Things& t) {
             t[11] = {"/config.new", "newer settings"};
         }},
        {[&] { put("/v/renamed folder/config.new", "newest settings", "w"); },
         [](Things& t) {
             t[12] = {"/renamed folder/config.new", "newest settings"};
         }},
        {},
        {[] { rename_FS("/v/config.new", "/v/config.txt"); },
         [](Things& t) {
             t.erase(10);
             t[11].path = "/config.txt";
         }},
        {},
        {[] { rename_FS("/v/renamed folder/config.new", "/v/config.txt"); },
         [](Things& t) {
             t.erase(11);
             t[12].path = "/config.txt";
         }},
        {},
        // A PC's check meets the old entry of these renames first, and that of the ones before them second.
        {[&] { put("/v/renamed folder/settings", "older", "w"); },
         [](Things& t) {
             t[15] = {"/renamed folder/settings", "older"};
         }},
        {[&] { put("/v/settings", "newer", "w"); },
         [](Things& t) {
             t[16] = {"/settings", "newer"};
         }},
        {},
        {[] { rename_FS("/v/settings", "/v/renamed folder/settings"); },
         [](Things& t) {
             t.erase(15);
             t[16].path = "/renamed folder/settings";
         }},
        {[] { rename_FS("/v/First folder/second", "/v/second back"); },
         [&](Things& t) { moveIn(t, "/First folder/second", "/second back"); }},
        {},
    };
    std::vector<Things> forms{initial};
    for (const Step& step : steps) {
        forms.push_back(forms.back());
        if (step.change) {
            step.change(forms.back());
        }
    }

    // Runs the workload until the power fails, and gives the forms that the volume may show after that.
    const auto runSteps = [&]() -> std::span<const Things> {
        FsRemoveVolume("v");
        std::ranges::copy(before, mDisk->bytes.begin());
        mDisk->writes = 0;
        mDisk->log.clear();
        mDisk->flushes = 0;
        mDisk->flushLog.clear();
        EXPECT_EQ(restart(), 0);
        std::size_t committed = 0;
        for (std::size_t i = 0; i < steps.size() && !mDisk->isOff; ++i) {
            if (steps[i].act) {
                steps[i].act();
            } else if (fflush_FS(nullptr) == 0) {
                committed = i + 1;
            }
            if (mDisk->isOff) {
                return std::span(forms).subspan(committed, i + 2 - committed);
            }
        }
        EXPECT_EQ(unmount_FS("v"), 0);
        return std::span(forms).last(1);
    };
    ASSERT_EQ(runSteps().size(), 1);
    ASSERT_EQ(restart(), 0);
    ASSERT_TRUE(showsOneOf(test::readTree("/v"), std::span(forms).last(1))) << describe(test::readTree("/v"));
    const std::vector<test::BareDisk::Write> writes = mDisk->log;
    const std::vector<std::uint64_t> flushes = mDisk->flushLog;

    // The power fails at every write, after each of its sectors, and while every flush runs; then the mount's repair
    // is cut at every write too, under `make soak`. A test run cuts at each write to a table's first sector, at the
    // flush after it (with three seeds of loss), at every write of a single sector outside the tables, where the
    // entries go, and at the flush after it, and at a sample of the rest. After each cut the volume is read twice: by a
    // mount of its own, and by a mount after fsck.fat has repaired it as a PC does; mtools must list what the mount
    // lists.
    const auto isTable = [&](std::uint32_t sector) {
        return sector >= geometry().reservedSectors &&
               sector < geometry().reservedSectors + 2 * geometry().tableSectors;
    };
    const auto isProtocolStep = [&](const test::BareDisk::Write& write) {
        return write.first == geometry().reservedSectors ||
               write.first == geometry().reservedSectors + geometry().tableSectors;
    };
    struct CutPoint {
        std::uint64_t at;
        std::uint32_t torn;
        bool duringFlush;
        unsigned seeds;
    };
    std::vector<CutPoint> points;
    for (std::uint64_t cut = 0; cut < writes.size(); ++cut) {
        for (std::uint32_t torn = 0; torn < writes[cut].count; ++torn) {
            const bool sampled = (isProtocolStep(writes[cut]) && torn == 0) ||
                                 (writes[cut].count == 1 && !isTable(writes[cut].first)) || mRandom() % 24 == 0;
            if (test::soaking() || sampled) {
                points.push_back({cut, torn, false, 1});
            }
        }
    }
    for (std::uint64_t flush = 0; flush < flushes.size(); ++flush) {
        const bool afterStep = flushes[flush] != 0 && isProtocolStep(writes[flushes[flush] - 1]);
        const bool afterEntries =
            flushes[flush] != 0 && writes[flushes[flush] - 1].count == 1 && !isTable(writes[flushes[flush] - 1].first);
        if (test::soaking() || afterStep || afterEntries || mRandom() % 8 == 0) {
            points.push_back({flush, 0, true, afterStep ? 3U : 1U});
        }
    }

    const auto listing = [](const test::FileTree& tree) {
        std::set<std::string> lines;
        for (const auto& [path, contents] : tree) {
            lines.insert(cc::concat("::", path, contents ? "" : "/"));
        }
        return lines;
    };
    const auto listedByMtools = [&] {
        std::set<std::string> lines;
        std::istringstream text(shell("mdir -/ -b -i disk ::"));
        for (std::string line; std::getline(text, line);) {
            lines.insert(line);
        }
        return lines;
    };
    // Between the second and the third step of a rename between two sectors, both entries name the thing, and
    // fsck.fat empties the one that it meets second: the old entry or the new one, of a file, a folder or a file that
    // replaces another. An empty file names no clusters to share.
    const auto tornRename = [](const std::string& repair, const Things& previous, const Things& after) {
        // The folder itself, where the things in it moved along.
        const Things::value_type* renamed = nullptr;
        for (const auto& each : after) {
            const auto& [id, thing] = each;
            if (previous.contains(id) && previous.at(id).path != thing.path &&
                (!renamed || previous.at(id).path.size() < previous.at(renamed->first).path.size())) {
                renamed = &each;
            }
        }
        const auto& [id, thing] = *renamed;
        const bool replaces = std::ranges::any_of(
            previous, [&](const auto& each) { return !after.contains(each.first) && each.second.path == thing.path; });
        const char* kind = !thing.contents ? "folder" : replaces ? "replacement" : "file";
        // fsck.fat names the two, and then says that it empties the second.
        const std::size_t shared = repair.find("\n  share clusters.");
        if (shared == std::string::npos) {
            return cc::concat(kind, thing.contents && thing.contents->empty() ? " (empty)" : "", ", none emptied");
        }
        const std::size_t start = repair.rfind('\n', shared - 1) + 1;
        const auto folded = [](std::string text) {
            std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        const std::string second = folded(repair.substr(start, shared - start));
        return cc::concat(kind, second == folded(thing.path)             ? ", the new entry emptied"
                                : second == folded(previous.at(id).path) ? ", the old entry emptied"
                                                                         : ", " + second + " emptied");
    };
    std::set<std::string> tornRenames;
    std::set<std::pair<bool, bool>> states;
    std::uint64_t cases = 0;
    std::uint64_t checkedByFsck = 0;
    std::uint64_t cutInRename = 0;
    for (const CutPoint& point : points) {
        for (unsigned seed = 0; seed < point.seeds && !HasFailure(); ++seed) {
            for (std::uint64_t repairCuts = 0;; ++repairCuts) {
                SCOPED_TRACE(cc::concat("cut at ", point.duringFlush ? "flush " : "write ", point.at, " after ",
                                        point.torn, " sectors, case ", cases));
                ++cases;
                const std::uint64_t lossSeed = !point.duringFlush && point.at % 3 == 0 ? 0 : cases;
                mDisk->cut = {.atWrite = point.at,
                              .sectorsWritten = point.torn,
                              .lossSeed = lossSeed,
                              .duringFlush = point.duringFlush};
                const std::span<const Things> expected = runSteps();
                ASSERT_TRUE(mDisk->isOff);
                FsRemoveVolume("v");
                mDisk->powerOn();

                const auto isClean = [&](std::uint32_t copy) {
                    return GetParam().bits == 32 ? (table(copy)[7] & 0x08) != 0
                                                 : (table(copy)[GetParam().bits / 4 - 1] & 0x80) != 0;
                };
                states.emplace(isClean(0), isClean(1));
                const cc::Bytes cutDisk = mDisk->bytes;
                const auto renames = [&] {
                    const Things& previous = expected[expected.size() - 2];
                    return std::ranges::any_of(expected.back(), [&](const auto& each) {
                        return previous.contains(each.first) && previous.at(each.first).path != each.second.path;
                    });
                };
                if (repairCuts == 0) {
                    ++checkedByFsck;
                    cutInRename += expected.size() > 1 && renames() ? 1 : 0;
                    const std::string repair = shell("fsck.fat -a disk");
                    if (expected.size() > 1 && renames()) {
                        tornRenames.insert(tornRename(repair, expected[expected.size() - 2], expected.back()));
                    }
                    takeDiskBack();
                    ASSERT_EQ(restart(), 0);
                    const test::FileTree tree = test::readTree("/v");
                    EXPECT_TRUE(showsOneOf(withoutSavedChains(tree), expected) && keepsEveryName(tree, expected))
                        << "after fsck.fat\n"
                        << describe(tree);
                    ASSERT_EQ(unmount_FS("v"), 0);
                    EXPECT_EQ(listedByMtools(), listing(tree));
                    mDisk->bytes = cutDisk;
                }
                mDisk->writes = 0;
                ASSERT_EQ(restart(), 0);
                const std::uint64_t repairWrites = mDisk->writes;
                const std::uint64_t repairCut = test::soaking() ? repairCuts : mRandom() % (repairWrites + 1);
                if (repairCut < repairWrites) {
                    FsRemoveVolume("v");
                    mDisk->bytes = cutDisk;
                    mDisk->writes = 0;
                    mDisk->cut = {.atWrite = repairCut, .sectorsWritten = point.torn, .lossSeed = lossSeed + 1};
                    EXPECT_NE(restart(), 0);
                    FsRemoveVolume("v");
                    mDisk->powerOn();
                    ASSERT_EQ(restart(), 0);
                }
                const test::FileTree tree = test::readTree("/v");
                EXPECT_TRUE(showsOneOf(tree, expected) && keepsEveryName(tree, expected)) << describe(tree);
                ASSERT_EQ(unmount_FS("v"), 0);
                expectUndamaged();
                EXPECT_EQ(listedByMtools(), listing(tree));
                if (!test::soaking() || repairCuts + 1 >= repairWrites) {
                    break;
                }
            }
        }
    }
    EXPECT_EQ(states.size(), 4);
    for (const char* kind : {"file", "folder", "replacement"}) {
        for (const char* emptied : {"old", "new"}) {
            EXPECT_TRUE(tornRenames.contains(cc::concat(kind, ", the ", emptied, " entry emptied")))
                << kind << " " << emptied;
        }
    }
    EXPECT_TRUE(tornRenames.contains("file (empty), none emptied"));
    for (const std::string& each : tornRenames) {
        std::printf("cut in a rename: %s\n", each.c_str());
    }
    RecordProperty("cases", static_cast<int>(cases));
    RecordProperty("checked after fsck.fat", static_cast<int>(checkedByFsck));
    RecordProperty("cut in a rename", static_cast<int>(cutInRename));
    std::printf("%llu cut points, %llu cases, %llu of them also after fsck.fat, %llu in a rename\n",
                static_cast<unsigned long long>(points.size()), static_cast<unsigned long long>(cases),
                static_cast<unsigned long long>(checkedByFsck), static_cast<unsigned long long>(cutInRename));
}

// A mount that finds a commit cut before the committed table was whole copies the working table over it, and marks it
// clean only once the copy is on the card: other systems, and the next mount, go by a committed table marked clean, and
// it must be one that the volume has held, never one copied in part. The mount is cut at each of its flushes, losing
// what it had not flushed in any order, and a later mount must show the committed files whole on a card that
// fsck.fat finds sound.
TEST_P(FatOfEachType, ACutInTheMountThatFinishesACommitLeavesNoCommittedTableCopiedInPart) {
    create(GetParam());
    const std::string kept = test::randomText(mRandom, 5000);
    const std::string gone = test::randomText(mRandom, 70'000);
    writeFile("/v/kept", kept);
    writeFile("/v/gone", gone);
    ASSERT_EQ(unmount_FS("v"), 0);
    const cc::Bytes before = mDisk->bytes;
    const auto cleanBit = [&](std::uint32_t copy) {
        const auto [byte, mask] = GetParam().type == FatType::Fat12   ? std::pair{2, 0x80}
                                  : GetParam().type == FatType::Fat16 ? std::pair{3, 0x80}
                                                                      : std::pair{7, 0x08};
        return (table(copy)[byte] & mask) != 0;
    };
    const auto copiesDiffer = [&] {
        return !std::ranges::equal(wholeTable(0).subspan(512), wholeTable(1).subspan(512));
    };
    ASSERT_GT(geometry().tableSectors, 4U);

    // The change frees the clusters of one file and takes more than a table sector's worth for another. Cut at each
    // of its writes, it leaves some cards whose committed table is unclean and copied in part.
    std::vector<cc::Bytes> cutCommits;
    for (std::uint64_t cut = 0; !HasFailure(); ++cut) {
        const bool finished = cutWhile(before, {.atWrite = cut, .sectorsWritten = 1, .lossSeed = 0}, [] {
            unlink_FS("/v/gone");
            {
                const std::string contents(300'000, 'n');
                const cal::fs::CalFile file(fopen_FS("/v/new", "w"));
                fwrite_FS(contents.data(), 1, contents.size(), file.get());
            }
            fflush_FS(nullptr);
        });
        if (finished) {
            break;
        }
        if (!cleanBit(0) && copiesDiffer()) {
            cutCommits.push_back(mDisk->bytes);
        }
    }
    ASSERT_FALSE(cutCommits.empty());

    unsigned cases = 0;
    std::set<std::size_t> checked;
    for (std::size_t state = 0; state < cutCommits.size(); ++state) {
        mDisk->bytes = cutCommits[state];
        const cc::Bytes repaired(wholeTable(1).begin() + 512, wholeTable(1).end());
        for (const std::uint64_t lossSeed : {0, 1, 2, 3, 4, 5}) {
            for (std::uint64_t flush = 0; !HasFailure(); ++flush) {
                SCOPED_TRACE(cc::concat("commit cut ", state, ", mount cut at flush ", flush, ", seed ", lossSeed));
                ++cases;
                mDisk->bytes = cutCommits[state];
                mDisk->flushes = 0;
                mDisk->cut = {.atWrite = flush, .sectorsWritten = 0, .lossSeed = lossSeed, .duringFlush = true};
                const int mounted = restart();
                const bool finished = !mDisk->isOff;
                FsRemoveVolume("v");
                mDisk->powerOn();
                EXPECT_EQ(mounted, finished ? 0 : fs::kIoError);
                // The mount's check changes the working table in commits of its own. Until then, a committed table
                // marked clean is the working table whole.
                const bool workingIsWhole = std::ranges::equal(wholeTable(1).subspan(512), repaired);
                EXPECT_TRUE(!cleanBit(0) || !workingIsWhole ||
                            std::ranges::equal(wholeTable(0).subspan(512), repaired));
                ASSERT_EQ(restart(), 0);
                EXPECT_TRUE(readFile("/v/kept") == kept);
                const std::optional<std::string> shownGone = test::readTree("/v")["/gone"];
                EXPECT_TRUE(!shownGone || shownGone == gone);
                ASSERT_EQ(unmount_FS("v"), 0);
                // Many cases end on the same card, which fsck.fat need see once.
                if (checked.insert(std::hash<std::string_view>{}(cc::asText(mDisk->bytes))).second) {
                    expectUndamaged();
                }
                if (finished) {
                    break;
                }
            }
        }
    }
    std::printf("%zu cut commits, %u cases, %zu cards for fsck.fat\n", cutCommits.size(), cases, checked.size());
}

TEST_P(FatOfEachType, GoesByTheFirstTableWhereAnotherSystemLeftTheCopiesApart) {
    expectGoesByTheTableInUse(GetParam(), 0, 1);
}

// FAT32 may name one table as the only one in use (here the second, with mirroring off), and mtools reads that one.
TEST_F(Fat, GoesByTheTableThatAFat32VolumeNamesAsTheOneInUse) {
    expectGoesByTheTableInUse(kFat32, 0x81, 0);
}

// Other systems set bits of byte 12 beyond the case bits, and a mount that checks the volume keeps their files and
// the bits. Here the check comes because another system left the two tables apart in an unused entry.
TEST_F(Fat, KeepsTheBitsOfByte12ThatOtherSystemsSet) {
    struct Case {
        std::uint8_t bits;
        const char* name;
        std::uint8_t kept;
    };
    // An entry that has its long name may say with 0x20 that the short one is made up; without a long name, 0x20 is
    // the rename mark of earlier versions, and goes.
    const Case kCases[] = {{0x01, "DATA.BIN", 0x01},          {0x02, "DATA.BIN", 0x02}, {0x04, "DATA.BIN", 0x04},
                           {0x40, "DATA.BIN", 0x40},          {0x80, "DATA.BIN", 0x80}, {0x81, "DATA.BIN", 0x81},
                           {0x20, "A longer name.bin", 0x20}, {0x21, "DATA.BIN", 0x01}};
    const std::string contents = test::randomText(mRandom, 30'000);
    std::ofstream(mFolder / "data") << contents;
    for (const Case& each : kCases) {
        SCOPED_TRACE(cc::concat(each.name, " ", int{each.bits}));
        mDisk = std::make_shared<test::BareDisk>(kFat16.sectors);
        ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F 16 disk >/dev/null && mcopy -i disk data '::", each.name, "'")),
                  "");
        takeDiskBack();
        mOptions.sectorCount = mDisk->sectorCount();
        const std::size_t length = std::string_view(each.name).size();
        const std::size_t entry = length > 12 ? (length + 12) / 13 : 0;  // behind its long name
        rootEntry(entry)[12] = each.bits;
        wholeTable(1)[2 * 4000] = 0x34;

        ASSERT_EQ(restart(), 0);
        EXPECT_TRUE(test::readTree("/v") == (test::FileTree{{cc::concat("/", each.name), contents}}));
        ASSERT_EQ(unmount_FS("v"), 0);
        EXPECT_EQ(rootEntry(entry)[12], each.kept);
        EXPECT_EQ(wholeTable(1)[2 * 4000], 0);
        expectUndamaged();
        ASSERT_EQ(shell(cc::concat("mcopy -n -i disk '::", each.name, "' copy")), "");
        EXPECT_TRUE(cc::concat(std::ifstream(mFolder / "copy").rdbuf()) == contents);
    }
}

// A rename between folders marks its old entry, writes the new one and erases the old, each step flushed. Wherever
// the power fails, fsck.fat finds no bad name, and the mount shows the thing under one of its two names.
TEST_F(Fat, ARenameCutAnywhereLeavesOneNameThatFsckFatAccepts) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    // The new entry lies before the old one, in the root, or after it, in a folder.
    const Case kCases[] = {{"file", "/v/b/file", "/v/moved"},
                           {"file", "/v/file", "/v/b/Moved file"},
                           {"empty", "/v/b/empty", "/v/moved"},
                           {"folder", "/v/b/folder", "/v/moved"},
                           {"folder", "/v/folder", "/v/b/moved"}};
    create(kFat16);
    const std::string contents = test::randomText(mRandom, 3000);
    ASSERT_EQ(mkdir_FS("/v/b", 0) + mkdir_FS("/v/folder", 0) + mkdir_FS("/v/b/folder", 0), 0);
    writeFile("/v/file", contents);
    writeFile("/v/b/file", contents);
    writeFile("/v/b/empty", "");
    ASSERT_EQ(unmount_FS("v"), 0);
    const cc::Bytes before = mDisk->bytes;
    for (const auto& [what, from, to] : kCases) {
        for (const bool duringFlush : {false, true}) {
            for (std::uint64_t cut = 0;; ++cut) {
                SCOPED_TRACE(cc::concat(from, " to ", to, duringFlush ? ", cut at flush " : ", cut at write ", cut));
                const bool finished = cutWhile(
                    before, {.atWrite = cut, .sectorsWritten = 0, .lossSeed = cut + 1, .duringFlush = duringFlush},
                    [&] { rename_FS(from, to); });
                EXPECT_THAT(shell("fsck.fat -n disk"), testing::Not(testing::HasSubstr("Bad short file name")));

                ASSERT_EQ(restart(), 0);
                test::FileTree tree = test::readTree("/v");
                const std::optional<std::string> expected =
                    std::string_view(what) == "folder"
                        ? std::nullopt
                        : std::optional(std::string_view(what) == "file" ? contents : "");
                const int names = (tree.contains(from + 2) ? 1 : 0) + (tree.contains(to + 2) ? 1 : 0);
                const std::string shown = tree.contains(from + 2) ? from + 2 : to + 2;
                EXPECT_EQ(names, 1) << describe(tree);
                EXPECT_TRUE(tree.contains(shown) && tree[shown] == expected) << describe(tree);
                ASSERT_EQ(unmount_FS("v"), 0);
                expectUndamaged();
                if (finished) {
                    break;
                }
            }
        }
    }
}

// A card that a PC's check left after a cut inside a rename, made here by hand from mtools' card: the old entry and the
// new one, each with its mark, of which one was emptied. The volume is at rest, and the mount finishes the
// rename all the same; a folder whose directory is damaged gets a new one under the new name.
TEST_F(Fat, FinishesARenameThatAPcCheckLeftWithOneEntryEmptied) {
    enum Emptied : std::uint8_t { kOld, kNew, kBoth };
    const char* const kWhich[] = {"the old entry", "the new entry", "both"};
    struct Case {
        bool folder;
        Emptied emptied;
        bool damaged;
    };
    // Both emptied is no card that a PC's check leaves, and the folder gets a directory of its own.
    const Case kCases[] = {{false, kNew, false}, {false, kOld, false}, {true, kNew, false},
                           {true, kOld, false},  {true, kNew, true},   {true, kBoth, false}};
    const std::string contents = test::randomText(mRandom, 3000);
    std::ofstream(mFolder / "data") << contents;
    for (const auto& [folder, emptied, damaged] : kCases) {
        SCOPED_TRACE(cc::concat(folder ? "folder" : "file", ", emptied: ", kWhich[emptied],
                                damaged ? ", its directory damaged" : ""));
        mDisk = std::make_shared<test::BareDisk>(kFat16.sectors);
        ASSERT_EQ(
            shell(cc::concat("mkfs.fat -s 1 -F 16 disk >/dev/null && mmd -i disk ::B && ",
                             folder ? "mmd -i disk ::OLD && mcopy -i disk data ::OLD/IN" : "mcopy -i disk data ::OLD")),
            "");
        takeDiskBack();
        mOptions.sectorCount = mDisk->sectorCount();
        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(rootEntry(1).data()), 11), "OLD        ");
        const cc::ByteSpan old = rootEntry(1);
        const cc::ByteSpan added =
            mDisk->sector(geometry().sectorOf(cc::loadLe<std::uint16_t>(rootEntry(0).subspan(26)))).subspan(64, 32);
        std::ranges::copy(old, added.begin());
        std::ranges::copy(cc::asBytes("NEW        "), added.begin());
        cc::storeLe<std::uint16_t>(old.subspan(18), renameMark(old, true));
        cc::storeLe<std::uint16_t>(added.subspan(18), renameMark(added, false));
        const std::uint16_t cluster = cc::loadLe<std::uint16_t>(old.subspan(26));
        for (const cc::ByteSpan entry : {old, added}) {
            if (emptied == kBoth || (emptied == kOld) == (entry.data() == old.data())) {
                cc::storeLe<std::uint16_t>(entry.subspan(26), 0);
                cc::storeLe<std::uint32_t>(entry.subspan(28), 0);
            }
        }
        if (damaged) {
            std::ranges::fill(mDisk->sector(geometry().sectorOf(cluster)), 0);
        }

        ASSERT_EQ(restart(), 0);
        const test::FileTree expected = !folder ? test::FileTree{{"/B", {}}, {"/B/NEW", contents}}
                                        : damaged || emptied == kBoth
                                            ? test::FileTree{{"/B", {}}, {"/B/NEW", {}}}
                                            : test::FileTree{{"/B", {}}, {"/B/NEW", {}}, {"/B/NEW/IN", contents}};
        EXPECT_EQ(test::readTree("/v"), expected);
        ASSERT_EQ(unmount_FS("v"), 0);
        expectUndamaged();
        EXPECT_EQ(shell("mdir -/ -b -i disk ::"),
                  cc::concat("::/B/\n::/B/NEW", folder ? "/" : "", "\n",
                             folder && !damaged && emptied != kBoth ? "::/B/NEW/IN\n" : ""));
        EXPECT_NE(cc::loadLe<std::uint16_t>(added.subspan(18)), renameMark(added, false));
    }
}

// Some systems leave invalid access dates, 0xFFFF and 0xFFFE among them. Two entries of mtools' card copied in the same
// second are taken for the halves of a rename only where both carry marks that fit them, one of each half: otherwise
// both stay as they were, and a lone mark that fits its entry is cleared.
TEST_F(Fat, TakesTwoEntriesForARenameOnlyWhereTheirMarksProveIt) {
    enum Date : std::uint8_t { kAsCopied, kFfff, kFffe, kOldMark, kNewMark };
    enum Outcome : std::uint8_t { kBothStay, kRenamedToEmpty, kNamedN0 };
    struct Case {
        Date n0;
        Date empty;
        bool sameSecond;
        Outcome outcome;
    };
    const Case kCases[] = {
        {kFfff, kFffe, true, kBothStay},
        {kFffe, kFfff, true, kBothStay},
        {kFfff, kFfff, true, kBothStay},
        {kFffe, kFffe, true, kBothStay},
        {kFfff, kAsCopied, true, kBothStay},
        {kAsCopied, kFffe, true, kBothStay},
        {kOldMark, kFffe, true, kBothStay},
        {kFfff, kNewMark, true, kBothStay},
        {kOldMark, kOldMark, true, kBothStay},
        {kNewMark, kNewMark, true, kBothStay},
        {kOldMark, kNewMark, false, kBothStay},
        {kOldMark, kAsCopied, true, kBothStay},
        {kOldMark, kNewMark, true, kRenamedToEmpty},
        {kNewMark, kOldMark, true, kNamedN0},
    };
    const std::string contents = test::randomText(mRandom, 3000);
    std::ofstream(mFolder / "N0.BIN") << contents;
    std::ofstream(mFolder / "EMPTY.TXT");
    for (const auto& [n0, empty, sameSecond, outcome] : kCases) {
        SCOPED_TRACE(cc::concat("N0.BIN ", static_cast<int>(n0), ", EMPTY.TXT ", static_cast<int>(empty),
                                sameSecond ? "" : ", a second apart"));
        mDisk = std::make_shared<test::BareDisk>(kFat16.sectors);
        ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F 16 disk >/dev/null && touch -d '2024-05-06 07:08:10' N0.BIN && ",
                                   "touch -d '2024-05-06 07:08:", sameSecond ? "10" : "12", "' EMPTY.TXT && ",
                                   "mcopy -m -i disk N0.BIN EMPTY.TXT ::")),
                  "");
        takeDiskBack();
        mOptions.sectorCount = mDisk->sectorCount();
        const cc::ByteSpan entries[] = {entryNamed(firstRootSector(), "N0      BIN"),
                                        entryNamed(firstRootSector(), "EMPTY   TXT")};
        const Date dates[] = {n0, empty};
        cc::Bytes expected[2];
        for (std::size_t i = 0; i < 2; ++i) {
            const std::uint16_t given = dates[i] == kFfff      ? 0xFFFF
                                        : dates[i] == kFffe    ? 0xFFFE
                                        : dates[i] == kOldMark ? renameMark(entries[i], true)
                                        : dates[i] == kNewMark ? renameMark(entries[i], false)
                                                               : cc::loadLe<std::uint16_t>(entries[i].subspan(18));
            cc::storeLe(entries[i].subspan(18), given);
            expected[i].assign(entries[i].begin(), entries[i].end());
            if (dates[i] == kOldMark || dates[i] == kNewMark) {
                std::copy_n(entries[i].begin() + 24, 2, expected[i].begin() + 18);  // the modification date
            }
        }
        EXPECT_EQ(shell("fsck.fat -n disk >/dev/null"), "");

        ASSERT_EQ(restart() + unmount_FS("v"), 0);
        expectUndamaged();
        const std::string name = outcome == kRenamedToEmpty ? "EMPTY.TXT" : "N0.BIN";
        const test::FileTree expectedTree = outcome == kBothStay
                                                ? test::FileTree{{"/N0.BIN", contents}, {"/EMPTY.TXT", ""}}
                                                : test::FileTree{{"/" + name, contents}};
        if (outcome == kBothStay) {
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_TRUE(std::ranges::equal(entries[i], expected[i])) << i;
            }
            EXPECT_EQ(shell("mdir -b -i disk :: && mtype -i disk ::N0.BIN && mtype -i disk ::EMPTY.TXT"),
                      "::/N0.BIN\n::/EMPTY.TXT\n" + contents);
        } else {
            EXPECT_EQ(shell("mdir -b -i disk :: && mtype -i disk ::" + name), cc::concat("::/", name, "\n", contents));
        }
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(test::readTree("/v"), expectedTree);
    }
}

// Earlier versions marked the old entry of a rename with bit 0x20 of byte 12, and a card left so by a cut mounts
// with the thing under one name, and without the mark where fsck.fat would take it for a bad name.
TEST_F(Fat, MountsACardLeftWithTheEarlierRenameMark) {
    const std::string contents = test::randomText(mRandom, 3000);
    for (const bool isFolder : {false, true}) {
        for (const bool hasCopy : {false, true}) {
            SCOPED_TRACE(cc::concat(isFolder ? "folder" : "file", hasCopy ? ", with the new entry" : ", alone"));
            create(kFat16);
            if (isFolder) {
                ASSERT_EQ(mkdir_FS("/v/OLD", 0), 0);
                writeFile("/v/OLD/inner", "i");
            } else {
                writeFile("/v/OLD", contents);
            }
            ASSERT_EQ(unmount_FS("v"), 0);
            const cc::Bytes old(rootEntry(0).begin(), rootEntry(0).end());
            if (hasCopy) {
                std::ranges::copy(old, rootEntry(1).begin());
                std::ranges::copy(cc::asBytes("NEW        "), rootEntry(1).begin());
            }
            rootEntry(0)[12] |= 0x20;
            table(1)[3] &= 0x7F;  // a rename makes the volume unclean before it marks the entry

            ASSERT_EQ(restart(), 0);
            const std::string name = hasCopy ? "/NEW" : "/OLD";
            const test::FileTree expected =
                isFolder ? test::FileTree{{name, {}}, {name + "/inner", "i"}} : test::FileTree{{name, contents}};
            EXPECT_TRUE(test::readTree("/v") == expected) << describe(test::readTree("/v"));
            ASSERT_EQ(unmount_FS("v"), 0);
            expectUndamaged();
            EXPECT_EQ(shell("mdir -b -i disk ::"), cc::concat("::", name, isFolder ? "/" : "", "\n"));
        }
    }
}

// The copies are compared a cluster at a time, and on a card of 8-sector clusters a difference in the last sector of
// a piece must count as much as one in the first.
TEST_F(Fat, ComparesTheTablesWholeOnACardOfLargeClusters) {
    for (const std::uint32_t sector : {0U, 1U, 7U, 8U, 15U}) {
        SCOPED_TRACE(sector);
        mDisk = std::make_shared<test::BareDisk>(kFat16.sectors * 8);
        ASSERT_EQ(shell("mkfs.fat -s 8 -F 16 disk >/dev/null"), "");
        takeDiskBack();
        mOptions.sectorCount = mDisk->sectorCount();
        ASSERT_GT(geometry().tableSectors, 15U);
        ASSERT_EQ(geometry().sectorsPerCluster, 8U);
        // An unused entry in the second copy, as another system that stopped between the copies leaves it.
        mDisk->sector(geometry().reservedSectors + geometry().tableSectors + sector)[100] = 0x12;

        ASSERT_EQ(restart(), 0);
        ASSERT_EQ(unmount_FS("v"), 0);
        EXPECT_EQ(mDisk->sector(geometry().reservedSectors + geometry().tableSectors + sector)[100], 0);
        expectUndamaged();
    }
}

// A mount at rest reads each copy of the table once, in pieces of a cluster, and counts the free clusters from the
// pieces of the compare: as many as fsck.fat counts, with entries of FAT12 that lie across two pieces among them.
TEST_P(FatOfEachType, CountsTheFreeClustersFromTheOneReadingOfEachTable) {
    const std::uint32_t sectorsPerCluster = GetParam().type == FatType::Fat16 ? 4 : 1;
    mDisk = std::make_shared<test::BareDisk>(GetParam().sectors * sectorsPerCluster);
    for (const auto& [name, size] : {std::pair{"one", 200'000}, {"two", 5'000}, {"three", 30'000}}) {
        std::ofstream(mFolder / name) << test::randomText(mRandom, size);
    }
    ASSERT_EQ(shell(cc::concat("mkfs.fat -s ", sectorsPerCluster, " -F ", GetParam().bits, " disk >/dev/null && ",
                               "mcopy -i disk one two three :: && mdel -i disk ::two")),
              "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    const fs::fat::Geometry shape = geometry();
    ASSERT_EQ(shape.sectorsPerCluster, sectorsPerCluster);
    struct Reading {
        std::uint32_t reads = 0;
        std::uint32_t sectors = 0;
    };
    std::vector<Reading> copies(shape.tableCount);
    mDisk->onRead = [&](std::uint32_t first, std::uint32_t count) {
        if (first >= shape.reservedSectors && first < shape.reservedSectors + shape.tableCount * shape.tableSectors) {
            Reading& copy = copies[(first - shape.reservedSectors) / shape.tableSectors];
            ++copy.reads;
            copy.sectors += count;
        }
    };

    ASSERT_EQ(restart(), 0);
    mDisk->onRead = {};
    // Besides the pieces, the first sector of each copy, read for its clean bit.
    for (const Reading& copy : copies) {
        EXPECT_EQ(copy.sectors, shape.tableSectors + 1);
        EXPECT_EQ(copy.reads, fs::divideRoundingUp(shape.tableSectors, sectorsPerCluster) + 1);
    }
    CalVolumeUsage usage;
    ASSERT_EQ(CalGetVolumeUsage("v", &usage), 0);
    ASSERT_EQ(unmount_FS("v"), 0);
    const std::string report = shell("fsck.fat -n disk");
    unsigned files = 0;
    unsigned used = 0;
    unsigned clusters = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + std::min(report.find("disk: "), report.size()),
                          "disk: %u files, %u/%u clusters", &files, &used, &clusters),
              3)
        << report;
    EXPECT_EQ(usage.freeBytes / shape.clusterSize(), clusters - used);
}

TEST_F(Fat, LeavesOtherSystemsNoStaleCountOfFreeClusters) {
    mDisk = std::make_shared<test::BareDisk>(kFat32.sectors);
    ASSERT_EQ(shell("mkfs.fat -s 1 -F 32 disk >/dev/null"), "");
    takeDiskBack();
    ASSERT_EQ(restart(), 0);
    const std::string filling(kFat32.sectors * 512, 'f');
    file_FS* file = fopen_FS("/v/filling", "w");
    EXPECT_LT(fwrite_FS(filling.data(), 1, filling.size(), file), filling.size());
    ASSERT_EQ(fclose_FS(file) + unmount_FS("v"), 0);

    const std::string report = shell("fsck.fat -n disk && mdir -i disk ::");
    unsigned files = 0;
    unsigned used = 0;
    unsigned clusters = 0;
    const std::size_t line = report.find("disk: ");
    ASSERT_EQ(std::sscanf(report.c_str() + std::min(line, report.size()), "disk: %u files, %u/%u clusters", &files,
                          &used, &clusters),
              3)
        << report;
    const std::uint64_t free = clusters - used;
    EXPECT_THAT(report, testing::HasSubstr(cc::concat(" ", free * 512, " bytes free"))) << report;
    EXPECT_LT(free, 2U);
}

TEST_F(Fat, GivesANameWithSpacesALongNameThatOtherToolsFind) {
    create(kFat16);
    for (const char* name : {"size 0.bin", "my file.txt", "a b", "x .y"}) {
        writeFile(cc::concat("/v/", name), name);
    }
    ASSERT_EQ(unmount_FS("v"), 0);
    expectUndamaged();
    EXPECT_EQ(shell("mdir -b -i disk ::"), "::/size 0.bin\n::/my file.txt\n::/a b\n::/x .y\n");
    ASSERT_EQ(shell("mcopy -n -i disk '::size 0.bin' '::my file.txt' . && cat 'size 0.bin' 'my file.txt'"),
              "size 0.binmy file.txt");
}

TEST_P(FatOfEachType, MountsACardWithBadClustersAndLeavesThemAlone) {
    mDisk = std::make_shared<test::BareDisk>(GetParam().sectors);
    const unsigned firstBadBlock = GetParam().bits == 32 ? 2000 : 200;  // of 1024 bytes, in the data area
    std::ofstream(mFolder / "bad") << firstBadBlock << "\n" << firstBadBlock + 1 << "\n";
    ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -l bad -F ", GetParam().bits, " disk >/dev/null")), "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    const auto countBad = [&] {
        const cc::ByteView table = cc::ByteView(mDisk->bytes).subspan(geometry().reservedSectors * 512);
        unsigned bad = 0;
        for (std::uint32_t cluster = 2; cluster < geometry().clusterLimit; ++cluster) {
            const std::uint32_t bits = GetParam().bits;
            const std::uint32_t word = cc::loadLe<std::uint32_t>(table.subspan(cluster * bits / 8));
            const std::uint32_t value = word >> (cluster * bits % 8) & (bits == 32 ? 0x0FFFFFFF : (1U << bits) - 1);
            bad += value == (0x0FFFFFF7 & ((bits == 32 ? 0x0FFFFFFF : (1U << bits) - 1))) ? 1 : 0;
        }
        return bad;
    };
    ASSERT_EQ(countBad(), 4);

    ASSERT_EQ(restart(), 0);
    const std::string contents = test::randomText(mRandom, 1'000'000);
    writeFile("/v/large", contents);
    ASSERT_EQ(unmount_FS("v"), 0);
    expectUndamaged();
    EXPECT_EQ(countBad(), 4);
    ASSERT_EQ(shell("mcopy -n -i disk ::large ."), "");
    EXPECT_TRUE(cc::concat(std::ifstream(mFolder / "large").rdbuf()) == contents);
}

TEST_F(Fat, ADirectoryEndsAtItsEndMarkAsForOtherTools) {
    mDisk = std::make_shared<test::BareDisk>(kFat16.sectors);
    ASSERT_EQ(shell("mkfs.fat -s 1 -F 16 disk >/dev/null && mmd -i disk ::DIR && echo x >X && "
                    "for name in AAA BBB CCC; do mcopy -i disk X ::$name && mcopy -i disk X ::DIR/$name; done"),
              "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    // BBB becomes the end of each directory, and CCC is left behind it, as if both had been removed.
    const auto end = [&](cc::ByteSpan directory, std::size_t bbb) {
        for (const std::size_t entry : {bbb, bbb + 1}) {
            const auto cluster = cc::loadLe<std::uint16_t>(directory.subspan(32 * entry + 26));
            cc::storeLe<std::uint16_t>(table(0).subspan(2 * cluster), 0);
            cc::storeLe<std::uint16_t>(table(1).subspan(2 * cluster), 0);
        }
        directory[32 * bbb] = 0;
    };
    end(mDisk->sector(geometry().firstRootSector()), 2);
    end(mDisk->sector(geometry().firstDataSector()), 3);
    const test::FileTree seen{{"/AAA", "x\n"}, {"/DIR", {}}, {"/DIR/AAA", "x\n"}};
    ASSERT_EQ(shell("mdir -b -/ -i disk ::"), "::/DIR/\n::/AAA\n::/DIR/AAA\n");

    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), seen);
    EXPECT_EQ(access_FS("/v/CCC"), -1);
    writeFile("/v/DDD", "d");
    writeFile("/v/DIR/DDD", "d");
    ASSERT_EQ(unmount_FS("v"), 0);
    expectUndamaged();
    EXPECT_EQ(shell("mdir -b -/ -i disk ::"), "::/DIR/\n::/AAA\n::/DDD\n::/DIR/AAA\n::/DIR/DDD\n");

    // A mount that checks the volume sees the same.
    table(1)[3] = 0x7F;
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"),
              (test::FileTree{{"/AAA", "x\n"}, {"/DDD", "d"}, {"/DIR", {}}, {"/DIR/AAA", "x\n"}, {"/DIR/DDD", "d"}}));
}

// A folder's entry that names cluster 0 (which a PC's check leaves after a cut inside a rename), the root, a cluster
// beyond the volume or a folder that holds it reads as an empty folder: no walk, lookup, removal or check goes round in
// a circle, and removing it frees nothing that another folder owns.
TEST_P(FatOfEachType, AFolderThatNamesNoFolderOfItsOwnReadsAsEmpty) {
    const Size& size = GetParam();
    enum Target : std::uint8_t { kZero, kRootCluster, kBeyond, kEndMark, kHolder, kAboveHolder, kTop };
    const std::pair<const char*, Target> kTargets[] = {
        {"cluster 0", kZero},           {"the root's cluster", kRootCluster},  {"a cluster beyond the volume", kBeyond},
        {"the end mark", kEndMark},     {"the folder that holds it", kHolder}, {"the folder above that", kAboveHolder},
        {"the folder at the top", kTop}};
    mDisk = std::make_shared<test::BareDisk>(size.sectors);
    ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F ", size.bits, " disk >/dev/null && echo x >X && mmd -i disk ::TOP ",
                               "::TOP/DIR ::TOP/DIR/MID ::TOP/DIR/MID/SUB && mcopy -i disk X ::KEEP && ",
                               "mcopy -i disk X ::TOP/DIR/MID/FILE")),
              "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    const cc::Bytes sound = mDisk->bytes;
    const fs::fat::Geometry shape = geometry();
    const std::uint32_t rootSector = firstRootSector();
    const std::uint32_t top = firstClusterOf(entryNamed(rootSector, "TOP        "));
    const std::uint32_t dir = firstClusterOf(entryNamed(shape.sectorOf(top), "DIR        "));
    const std::uint32_t mid = firstClusterOf(entryNamed(shape.sectorOf(dir), "MID        "));
    const test::FileTree above{
        {"/KEEP", "x\n"}, {"/TOP", {}}, {"/TOP/DIR", {}}, {"/TOP/DIR/MID", {}}, {"/TOP/DIR/MID/FILE", "x\n"}};
    test::FileTree seen = above;
    seen.emplace("/TOP/DIR/MID/SUB", std::nullopt);

    for (const auto& [what, target] : kTargets) {
        SCOPED_TRACE(cc::concat("SUB names ", what));
        const std::uint32_t named = target == kZero          ? 0
                                    : target == kRootCluster ? shape.rootCluster
                                    : target == kBeyond      ? shape.clusterLimit
                                    : target == kEndMark     ? 0x0FFFFFFF
                                    : target == kHolder      ? mid
                                    : target == kAboveHolder ? dir
                                                             : top;
        mDisk->bytes = sound;
        const cc::ByteSpan sub = entryNamed(shape.sectorOf(mid), "SUB        ");
        // Its own cluster is free, so that the entry is all that is wrong.
        for (std::uint32_t copy = 0; copy < 2; ++copy) {
            const std::uint32_t cluster = firstClusterOf(sub);
            const cc::ByteSpan at = wholeTable(copy).subspan(cluster * size.bits / 8);
            if (size.type != FatType::Fat12) {
                std::ranges::fill(at.first(size.bits / 8), 0);
            } else {
                at[0] = cluster % 2 == 0 ? 0 : at[0] & 0x0F;
                at[1] = cluster % 2 == 0 ? at[1] & 0xF0 : 0;
            }
        }
        cc::storeLe(sub.subspan(26), static_cast<std::uint16_t>(named));
        cc::storeLe(sub.subspan(20), static_cast<std::uint16_t>(size.type == FatType::Fat32 ? named >> 16 : 0));
        const cc::Bytes hostile = mDisk->bytes;

        // At rest, the volume mounts without a check. An entry that names a cluster beyond the volume is no entry.
        const bool listed = target != kBeyond && target != kEndMark;
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(test::readTree("/v"), listed ? seen : above);
        EXPECT_EQ(access_FS("/v/TOP/DIR/MID/SUB/KEEP"), -1);
        EXPECT_EQ(access_FS("/v/TOP/DIR/MID/SUB/MID/FILE"), -1);
        // Removing a tree in which it names the top or one above would take along what lies beside it.
        const bool namesTheTopOrAbove = target == kAboveHolder || target == kTop;
        EXPECT_EQ(removeTree("/v/TOP/DIR"), namesTheTopOrAbove ? fs::kInconsistent : 0);
        if (!namesTheTopOrAbove) {
            EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/KEEP", "x\n"}, {"/TOP", {}}, {"/TOP/DIR", {}}}));
            ASSERT_EQ(unmount_FS("v"), 0);
            expectUndamaged();
        }

        // Removed by itself, it takes nothing along. As it has no directory, it goes by its name.
        mDisk->bytes = hostile;
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(unlink_FS("/v/TOP/DIR/MID/SUB"), listed ? 0 : -1);
        EXPECT_EQ(test::readTree("/v"), above);
        ASSERT_EQ(unmount_FS("v"), 0);
        if (listed) {
            expectUndamaged();
        }

        // Nothing can be made in it.
        mDisk->bytes = hostile;
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(fopen_FS("/v/TOP/DIR/MID/SUB/NEW", "w"), nullptr);
        EXPECT_EQ(mkdir_FS("/v/TOP/DIR/MID/SUB/NEW", 0), -1);
        EXPECT_EQ(errno, listed ? fs::kInconsistent : fs::kNoEntry);
        FsRemoveVolume("v");
        EXPECT_TRUE(mDisk->bytes == hostile);

        // A mount that checks the volume gives the folder a directory of its own, which mtools and fsck.fat accept.
        mDisk->bytes = hostile;
        table(1)[3] = 0x7F;
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(test::readTree("/v"), listed ? seen : above);
        ASSERT_EQ(mkdir_FS("/v/TOP/DIR/MID/SUB/NEW", 0), listed ? 0 : -1);
        ASSERT_EQ(unmount_FS("v"), 0);
        expectUndamaged();
        EXPECT_EQ(
            shell("mdir -b -/ -i disk ::TOP/DIR/MID"),
            listed ? "::/TOP/DIR/MID/SUB/\n::/TOP/DIR/MID/FILE\n::/TOP/DIR/MID/SUB/NEW/\n" : "::/TOP/DIR/MID/FILE\n");
    }
}

// Two folders that name the same directory, where neither holds the other, on a card at rest or not: the mount
// checks the volume, and the one that the check meets second gets a new, empty directory, as a file that shares
// another's clusters is emptied. Removing it then frees nothing that the other names.
TEST_P(FatOfEachType, AFolderThatNamesAnotherFoldersDirectoryGetsOneOfItsOwn) {
    const Size& size = GetParam();
    mDisk = std::make_shared<test::BareDisk>(size.sectors);
    ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F ", size.bits, " disk >/dev/null && echo x >X && ",
                               "mmd -i disk ::A ::D ::A/INNER ::D/B ::C && mcopy -i disk X ::KEEP && ",
                               "mcopy -i disk X ::A/FILE")),
              "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    const cc::Bytes sound = mDisk->bytes;
    const fs::fat::Geometry shape = geometry();
    const std::uint32_t rootSector = firstRootSector();
    const std::uint32_t a = firstClusterOf(entryNamed(rootSector, "A          "));
    const std::uint32_t d = firstClusterOf(entryNamed(rootSector, "D          "));
    const std::uint32_t inner = firstClusterOf(entryNamed(shape.sectorOf(a), "INNER      "));
    struct Case {
        const char* what;
        std::uint32_t sector;  // of the entry that is made to name another's directory
        const char* name;
        std::uint32_t named;
        const char* path;
    };
    const Case kCases[] = {{"a folder beside it", rootSector, "C          ", a, "/C"},
                           {"a folder in another", shape.sectorOf(d), "B          ", a, "/D/B"},
                           {"a folder below another", rootSector, "C          ", inner, "/C"}};
    const test::FileTree tree{{"/A", {}}, {"/A/FILE", "x\n"}, {"/A/INNER", {}}, {"/C", {}},
                              {"/D", {}}, {"/D/B", {}},       {"/KEEP", "x\n"}};
    for (const auto& [what, sector, name, named, path] : kCases) {
        for (const bool atRest : {true, false}) {
            SCOPED_TRACE(cc::concat(path, " names the directory of ", what, atRest ? ", at rest" : ", unclean"));
            mDisk->bytes = sound;
            const cc::ByteSpan entry = entryNamed(sector, name);
            // Its own cluster is free, so that the entry is all that is wrong.
            for (std::uint32_t copy = 0; copy < 2; ++copy) {
                const std::uint32_t cluster = firstClusterOf(entry);
                const cc::ByteSpan at = wholeTable(copy).subspan(cluster * size.bits / 8);
                if (size.type != FatType::Fat12) {
                    std::ranges::fill(at.first(size.bits / 8), 0);
                } else {
                    at[0] = cluster % 2 == 0 ? 0 : at[0] & 0x0F;
                    at[1] = cluster % 2 == 0 ? at[1] & 0xF0 : 0;
                }
            }
            cc::storeLe(entry.subspan(26), static_cast<std::uint16_t>(named));
            cc::storeLe(entry.subspan(20), static_cast<std::uint16_t>(size.type == FatType::Fat32 ? named >> 16 : 0));
            EXPECT_THAT(shell("fsck.fat -n disk"), testing::EndsWith("failed"));
            if (!atRest) {
                table(1)[3] &= 0x7F;
            }

            ASSERT_EQ(restart(), 0);
            EXPECT_EQ(test::readTree("/v"), tree);
            EXPECT_EQ(rmdir_FS(cc::concat("/v", path).c_str()), 0);
            writeFile("/v/NEW", std::string(3000, 'n'));
            ASSERT_EQ(unmount_FS("v"), 0);
            expectUndamaged();
            ASSERT_EQ(restart(), 0);
            test::FileTree left = tree;
            left.erase(path);
            left.emplace("/NEW", std::string(3000, 'n'));
            EXPECT_EQ(test::readTree("/v"), left);
            ASSERT_EQ(unmount_FS("v"), 0);
            EXPECT_EQ(shell("mdir -b -/ -i disk ::A"), "::/A/INNER/\n::/A/FILE\n");
        }
    }
}

// Two files that name the same first cluster, on a card at rest: the mount checks the volume, and the one that it
// meets second is emptied, as fsck.fat empties it. Removing that one then frees nothing of the other.
TEST_P(FatOfEachType, AFileThatNamesAnotherFilesClustersIsEmptiedAtRest) {
    const Size& size = GetParam();
    const std::string contents = test::randomText(mRandom, 3000);
    std::ofstream(mFolder / "data") << contents;
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "in a folder" : "beside it");
        mDisk = std::make_shared<test::BareDisk>(size.sectors);
        ASSERT_EQ(shell(cc::concat("mkfs.fat -s 1 -F ", size.bits, " disk >/dev/null && echo x >X && ",
                                   "mcopy -i disk data ::ONE && mmd -i disk ::DIR && mcopy -i disk X ::",
                                   inFolder ? "DIR/" : "", "TWO")),
                  "");
        takeDiskBack();
        mOptions.sectorCount = mDisk->sectorCount();
        const fs::fat::Geometry shape = geometry();
        const cc::ByteSpan root = mDisk->sector(firstRootSector());
        const cc::ByteSpan two =
            inFolder ? mDisk->sector(shape.sectorOf(firstClusterOf(root.subspan(32, 32)))).subspan(64, 32)
                     : root.subspan(64, 32);
        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(two.data()), 11), "TWO        ");
        // Its own cluster is free, so that the entry is all that is wrong.
        for (std::uint32_t copy = 0; copy < 2; ++copy) {
            const std::uint32_t cluster = firstClusterOf(two);
            const cc::ByteSpan at = wholeTable(copy).subspan(cluster * size.bits / 8);
            if (size.type != FatType::Fat12) {
                std::ranges::fill(at.first(size.bits / 8), 0);
            } else {
                at[0] = cluster % 2 == 0 ? 0 : at[0] & 0x0F;
                at[1] = cluster % 2 == 0 ? at[1] & 0xF0 : 0;
            }
        }
        std::ranges::copy(root.subspan(20, 2), two.begin() + 20);
        std::ranges::copy(root.subspan(26, 2), two.begin() + 26);
        EXPECT_THAT(shell("fsck.fat -n disk"), testing::EndsWith("failed"));

        const std::string path = inFolder ? "/DIR/TWO" : "/TWO";
        ASSERT_EQ(restart(), 0);
        EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/DIR", {}}, {"/ONE", contents}, {path, ""}}));
        ASSERT_EQ(unlink_FS(("/v" + path).c_str()), 0);
        writeFile("/v/NEW", std::string(3000, 'n'));
        ASSERT_EQ(unmount_FS("v"), 0);
        expectUndamaged();
        ASSERT_EQ(shell("mcopy -n -i disk ::ONE ."), "");
        EXPECT_TRUE(cc::concat(std::ifstream(mFolder / "ONE").rdbuf()) == contents);
    }
}

// A mount at rest reads every directory, and one whose chain runs beyond the volume
// is read as far as it goes: the volume mounts as before, and is left as it is.
TEST_F(Fat, MountsACardAtRestWhoseDirectoryChainIsDamaged) {
    mDisk = std::make_shared<test::BareDisk>(kFat16.sectors);
    ASSERT_EQ(
        shell("mkfs.fat -s 1 -F 16 disk >/dev/null && echo x >X && mmd -i disk ::DIR && mcopy -i disk X ::KEEP && "
              "for i in $(seq 20); do mcopy -i disk X ::DIR/F$i; done"),
        "");
    takeDiskBack();
    mOptions.sectorCount = mDisk->sectorCount();
    const std::uint16_t dir = cc::loadLe<std::uint16_t>(rootEntry(0).subspan(26));
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        cc::storeLe<std::uint16_t>(wholeTable(copy).subspan(2 * dir), 0xFF00);  // beyond the volume
    }
    const cc::Bytes damaged = mDisk->bytes;

    ASSERT_EQ(restart(), 0);
    EXPECT_TRUE(readFile("/v/KEEP") == "x\n");
    EXPECT_TRUE(readFile("/v/DIR/F1") == "x\n");
    FsRemoveVolume("v");
    EXPECT_TRUE(mDisk->bytes == damaged);
}

TEST_F(Fat, RepairsLostClustersCrossLinksAndBrokenChains) {
    create(kFat16);  // clusters of 1024 bytes
    for (const char* name : {"a", "b", "c", "d"}) {
        writeFile(std::string("/v/") + name, std::string(2500, name[0]));  // 2-4, 5-7, 8-10, 11-13
    }
    ASSERT_EQ(mkdir_FS("/v/e", 0) + mkdir_FS("/v/f", 0) + unmount_FS("v"), 0);
    const auto link = [&](std::size_t cluster, std::uint16_t value) {
        cc::storeLe(table(0).subspan(2 * cluster), value);
    };
    link(6, 3);                                                // b runs into a
    link(8, 0);                                                // c breaks off
    cc::storeLe<std::uint16_t>(rootEntry(3).subspan(26), 2);   // d is a
    cc::storeLe<std::uint16_t>(rootEntry(5).subspan(26), 14);  // f is e
    link(40, 0xFFFF);
    link(41, 0xFFF7);
    table(1)[3] = 0x7F;

    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/a", std::string(2500, 'a')},
                                                    {"/b", std::string(2048, 'b')},
                                                    {"/c", std::string(1024, 'c')},
                                                    {"/d", ""},
                                                    {"/e", {}},
                                                    {"/f", {}}}));
    EXPECT_EQ(cc::loadLe<std::uint32_t>(table(0).subspan(80)), 0xFFF70000);
    expectUndamaged();
}

TEST_F(Fat, RefusesBootSectorsThatDoNotFit) {
    create(kFat32);
    const cc::Bytes sound(mDisk->sector(0).begin(), mDisk->sector(0).end());
    const std::pair<std::size_t, std::uint32_t> kChanges[] = {
        {32, kFat32.sectors + 1}, {36, 0x80000000}, {36, 400}, {40, 0x82}, {44, 1}, {44, 70'000}, {48, 6}, {13, 3}};
    for (const auto& [offset, value] : kChanges) {
        std::ranges::copy(sound, mDisk->bytes.begin());
        cc::storeLe(mDisk->sector(0).subspan(offset), value);
        EXPECT_EQ(restart(), fs::kInvalid) << offset << " = " << value;
    }
}

TEST_F(Fat, StoresNamesAndRenamesAFileToItsOwnShortName) {
    create(kFat12);
    writeFile("/v/readme.txt", "1");
    writeFile("/v/ReadMe.doc", "2");
    ASSERT_EQ(rename_FS("/v/readme.txt", "/v/README.txt") + fflush_FS(nullptr), 0);
    EXPECT_EQ(cc::asText(rootEntry(0).first(13)), std::string_view("README  TXT\0\x10", 13));
    const std::string alias = std::string(cc::asText(rootEntry(2).first(8))) + ".DOC";
    EXPECT_THAT(alias, testing::MatchesRegex("REA[0-9A-Z]{3}01.DOC"));
    ASSERT_EQ(rename_FS("/v/readme.doc", ("/v/" + alias).c_str()), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/README.txt", "1"}, {"/" + alias, "2"}}));

    filestat_FS status;
    ASSERT_EQ(stat_FS("/v/readme.txt.", &status), 0);
    EXPECT_EQ(status.modificationTime, 4039372800);  // 1970 does not fit, and reads as 2098
    EXPECT_TRUE(mkdir_FS(("/v/" + std::string(256, 'n')).c_str(), 0) == -1 && errno == fs::kNameTooLong);
    EXPECT_EQ(fs::fat::displayForm(fs::fat::Name::of("\xE5").shortName, 0), u"\xE5");
}

// A removal writes its entry at once, and must not take along early the entry of a file that is still being written:
// that would name clusters that the rolled-back table does not link, and the file would come back cut.
TEST_F(Fat, ARemovalTakesNoUncommittedEntryAlong) {
    create(kFat12);  // clusters of 512 bytes
    writeFile("/v/removed", "r");
    ASSERT_EQ(fflush_FS(nullptr), 0);
    const std::string contents(700, 'o');
    const cal::fs::CalFile open(fopen_FS("/v/open", "w"));
    ASSERT_EQ(fwrite_FS(contents.data(), 1, contents.size(), open.get()), contents.size());
    ASSERT_EQ(unlink_FS("/v/removed"), 0);
    mDisk->losePower();
    FsRemoveVolume("v");
    mDisk->powerOn();

    ASSERT_EQ(restart(), 0);
    const test::FileTree tree = test::readTree("/v");
    EXPECT_TRUE(tree.empty() || tree == (test::FileTree{{"/open", contents}})) << describe(tree);
    ASSERT_EQ(unmount_FS("v"), 0);
    expectUndamaged();
}

// The entry of a file made shorter is on the medium before a commit frees its clusters: a cut in the commit must not
// leave the old entry naming them.
TEST_F(Fat, AFileMadeShorterNeverNamesTheClustersThatItGaveBack) {
    create(kFat12);
    const std::string older(2000, 'o');
    const std::string newer(600, 'n');
    writeFile("/v/file", older);
    ASSERT_EQ(unmount_FS("v"), 0);
    const cc::Bytes before = mDisk->bytes;
    for (std::uint64_t cut = 0; !HasFailure(); ++cut) {
        SCOPED_TRACE(cut);
        const bool finished = cutWhile(before, {.atWrite = cut, .sectorsWritten = 0, .lossSeed = 0}, [&] {
            {
                const cal::fs::CalFile file(fopen_FS("/v/file", "w"));
                fwrite_FS(newer.data(), 1, newer.size(), file.get());
            }
            fflush_FS(nullptr);
        });

        ASSERT_EQ(restart(), 0);
        const std::optional<std::string> shown = test::readTree("/v")["/file"];
        EXPECT_TRUE(shown == older || shown == "" || shown == newer) << (shown ? shown->size() : 0);
        ASSERT_EQ(unmount_FS("v"), 0);
        expectUndamaged();
        if (finished) {
            break;
        }
    }
}

// A folder that grows takes a free cluster, which may still hold what a removed file left there, and a directory has
// no size to end its chain where the entries end: the working table links the cluster as soon as a mount takes that
// table, so the cluster is emptied on the card before the committed table is marked unclean. Cut at every write and
// every flush of the change, losing what no flush had followed, the folder shows its entries, or those and the new one.
TEST_F(Fat, AFolderThatGrowsNeverShowsWhatItsNewClusterHeldBefore) {
    create(kFat12);  // clusters of one sector, 16 entries
    ASSERT_EQ(mkdir_FS("/v/f", 0), 0);
    test::FileTree older{{"/f", std::nullopt}};
    for (int i = 0; i < 14; ++i) {  // with "." and "..", a cluster's worth
        writeFile(cc::concat("/v/f/", i), "");
        older[cc::concat("/f/", i)] = "";
    }
    // The clusters that the folder takes next hold a directory of another volume's, copied as a file.
    cc::Bytes stale(512);
    for (std::size_t at = 0; at < stale.size(); at += 32) {
        std::ranges::copy(cc::concat("STALE", at / 32 + 10, " TXT"), stale.begin() + static_cast<std::ptrdiff_t>(at));
        stale[at + 11] = 0x20;
    }
    writeFile("/v/stale.img", stale);
    ASSERT_EQ(unlink_FS("/v/stale.img"), 0);
    ASSERT_EQ(unmount_FS("v"), 0);
    const cc::Bytes before = mDisk->bytes;
    test::FileTree newer = older;
    newer["/f/new"] = "";

    // Each seed loses another set of the writes that no flush has followed: these 25 lose each set of three.
    for (const bool duringFlush : {false, true}) {
        for (std::uint64_t lossSeed = 1; lossSeed <= 25; ++lossSeed) {
            for (std::uint64_t cut = 0; !HasFailure(); ++cut) {
                SCOPED_TRACE(cc::concat(duringFlush ? "cut at flush " : "cut at write ", cut, ", seed ", lossSeed));
                const bool finished = cutWhile(
                    before, {.atWrite = cut, .sectorsWritten = 0, .lossSeed = lossSeed, .duringFlush = duringFlush},
                    [] {
                        { const cal::fs::CalFile file(fopen_FS("/v/f/new", "w")); }
                        fflush_FS(nullptr);
                    });
                ASSERT_EQ(restart(), 0);
                const test::FileTree tree = test::readTree("/v");
                EXPECT_TRUE(tree == older || tree == newer) << describe(tree);
                ASSERT_EQ(unmount_FS("v"), 0);
                expectUndamaged();
                if (finished) {
                    break;
                }
            }
        }
    }
}

TEST_F(Fat, RefusalsChangeNothing) {
    create(kFat12);
    ASSERT_EQ(mkdir_FS("/v/d", 0), 0);
    writeFile("/v/d/a", "1");
    const cal::fs::CalFile held(fopen_FS("/v/d/b", "w"));
    const std::string filling(kFat12.sectors * 512, 'f');
    fwrite_FS(filling.data(), 1, filling.size(), held.get());
    const test::FileTree before = test::readTree("/v");

    EXPECT_TRUE(mkdir_FS("/v/full", 0) == -1 && errno == fs::kNoSpace);
    EXPECT_EQ(removeTree("/v/d"), fs::kBusy);
    EXPECT_TRUE(test::readTree("/v") == before);

    mOptions.readOnly = true;
    EXPECT_EQ(restart(), fs::kReadOnly);
    mOptions.readOnly = false;
    ASSERT_EQ(restart(), 0);
    EXPECT_EQ(removeTree("/v/d"), 0);
    EXPECT_EQ(test::readTree("/v"), (test::FileTree{{"/d", {}}}));
}

TEST_F(Fat, AReadOnlyFileMayShrinkButNotGrow) {
    create(kFat16);
    writeFile("/v/r", "12345");
    const auto onFile = [](const std::function<void(fs::PathOwner&, const fs::Place&)>& action) {
        return fs::errorOf([&] { fs::FsPathResolve("/v/r", fs::Resolve::Parent, fs::Access::Write).run(action); });
    };
    const auto setLength = [&](std::uint32_t length) {
        return onFile([&](fs::PathOwner& owner, const fs::Place& place) { owner.setLength(place, length); });
    };
    ASSERT_EQ(onFile([](fs::PathOwner& owner, const fs::Place& place) { owner.setMode(place, 0444); }), 0);
    EXPECT_EQ(setLength(6), fs::kNotPermitted);
    EXPECT_EQ(setLength(5), 0);
    EXPECT_EQ(setLength(2), 0);
    EXPECT_EQ(readFile("/v/r"), "12");
}

TEST_F(Fat, AListingEndsWhereItsDirectoryWasCutBack) {
    create(kFat12);  // 16 entries to a cluster
    ASSERT_EQ(mkdir_FS("/v/d", 0), 0);
    for (int i = 0; i < 40; ++i) {
        writeFile(cc::concat("/v/d/f", i), "");
    }
    file_FS* listing = opendir_FS("/v/d");
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(readdir_FS(listing, nullptr), nullptr);
    }
    ASSERT_EQ(removeTree("/v/d") + fflush_FS(nullptr), 0);

    // Whatever takes the clusters that the directory gave up must not show in its listing.
    cc::Bytes entries(kFat12.sectors * 512);
    for (std::size_t offset = 0; offset < entries.size(); offset += 32) {
        std::ranges::copy(cc::asBytes("STRANGE TXT\x20"), entries.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    const cal::fs::CalFile filling(fopen_FS("/v/filling", "w"));
    fwrite_FS(entries.data(), 1, entries.size(), filling.get());
    ASSERT_EQ(fflush_FS(nullptr), 0);
    EXPECT_EQ(readdir_FS(listing, nullptr), nullptr);
    EXPECT_EQ(closedir_FS(listing), 0);
}

}  // namespace
