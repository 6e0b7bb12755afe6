/*
 * Makes random calls on one volume and foretells the errno of each from a map of paths to
 * contents. A change picks its path, works out the expected error from the map, makes the call,
 * and lets took() compare the two and say whether the map must change as well. Handles share their
 * contents with the map through shared pointers, so a file that is removed or renamed while open
 * can still be modelled through its handle. Callers compare tree() with readTree() to see that the
 * volume holds what the map holds.
 */
#include "tests/unit/fs/file_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fs/wrappers/cal_fs.h"
#include "tests/unit/support/mounted_volumes.h"

namespace test {
namespace {

constexpr std::size_t kMostHandles = 6;

// Reads the whole listing and closes it before it opens a file or goes deeper, so the listings of
// the levels above take no handles. A failed ASSERT_NE leaves only the current level.
void addTree(FileTree& tree, const std::string& root, const std::string& directory) {
    std::vector<std::pair<std::string, filestat_FS>> children;
    file_FS* listing = opendir_FS((root + directory).c_str());
    ASSERT_NE(listing, nullptr) << directory;
    filestat_FS status;
    while (const dirent_FS* entry = readdir_FS(listing, &status)) {
        children.emplace_back(directory + "/" + entry->name, status);
    }
    // readdir_FS returns null at the end and on an error alike; this tells them apart.
    EXPECT_EQ(ferror_FS(listing), 0);
    EXPECT_EQ(closedir_FS(listing), 0);

    for (const auto& [path, child] : children) {
        const auto contents = child.isDirectory() ? std::nullopt : readFile(root + path);
        EXPECT_EQ(child.size, contents ? contents->size() : 0) << path;
        EXPECT_TRUE(tree.emplace(path, contents).second) << path << " is listed twice";
        if (child.isDirectory()) {
            addTree(tree, root, path);
        }
    }
}

bool isBelow(const std::string& path, const std::string& directory) {
    // The slash keeps /n10 from counting as below /n1.
    return path.starts_with(directory + "/");
}

}  // namespace

FileTree readTree(const std::string& root) {
    FileTree tree;
    addTree(tree, root, "");
    return tree;
}

std::string randomText(std::mt19937& random, std::size_t size) {
    std::string text(size, '\0');
    std::ranges::generate(text, [&] { return static_cast<char>(random()); });
    return text;
}

void FileModel::run(unsigned operations) {
    for (; operations != 0 && !testing::Test::HasFailure(); --operations) {
        // Of 100 turns 53 on average go to an open handle; without one, such a turn does nothing
        // but still counts.
        const std::size_t choice = pick(100);
        if (choice < 22) {
            open();
        } else if (choice < 27) {
            makeDirectory();
        } else if (choice < 35) {
            remove();
        } else if (choice < 43) {
            rename();
        } else if (choice < 47) {
            status();
        } else if (!mHandles.empty()) {
            use(pick(mHandles.size()));
        }
    }
}

void FileModel::closeAll() {
    // The list is emptied before the closes, so a later call, such as the destructor's, closes
    // nothing twice.
    for (const Handle& handle : std::exchange(mHandles, {})) {
        EXPECT_EQ(fclose_FS(handle.file), 0);
    }
}

FileTree FileModel::tree() const {
    FileTree tree;
    for (const auto& [path, contents] : mEntries) {
        tree[path] = contents ? std::optional(*contents) : std::nullopt;
    }
    return tree;
}

// An existing path, or a name of one of many lengths in the root or below an existing path.
std::string FileModel::pickPath() {
    const std::string existing = mEntries.empty() ? "" : std::next(mEntries.begin(), pick(mEntries.size()))->first;
    const std::size_t choice = pick(10);
    if (choice < 4 && !existing.empty()) {
        return existing;
    }
    // There are 40 names for each parent, so they recur. They grow from /n0 with nothing behind it
    // to /n39 with 39 * 39 / 9 = 169 letters.
    const std::size_t number = pick(40);
    const std::string parent = choice < 6 ? "" : choice < 8 ? CalDirName(existing) : existing;
    return (parent == "/" ? "" : parent) + "/n" + std::to_string(number) + std::string(number * number / 9, 'x');
}

int FileModel::parentError(const std::string& path) const {
    // The root has no entry, and the other parents that pickPath() gives exist, so a parent that
    // is not found is the root and no error.
    const auto parent = mEntries.find(CalDirName(path));
    return parent != mEntries.end() && parent->second ? fs::kNotADirectory : 0;
}

int FileModel::removalError(const std::string& path) const {
    const Contents& contents = mEntries.at(path);
    if (contents) {
        const bool isOpen = std::ranges::count(mHandles, contents, &Handle::contents) != 0;
        return isOpen && !mOptions.removesOpenFiles ? fs::kBusy : 0;
    }
    // Sorted keys put whatever lies below the path from this point on, so one look decides. The
    // at() above requires that the path exists.
    const auto next = mEntries.lower_bound(path + "/");
    return next != mEntries.end() && isBelow(next->first, path) ? fs::kNotEmpty : 0;
}

int FileModel::renameError(const std::string& from, const std::string& to) const {
    // A rename can be wrong in several ways but returns one errno, so these checks must stand in
    // the order in which the volume makes its own.
    if (mOptions.findsParentsFirst && parentError(to) != 0) {
        return parentError(to);
    }
    if (!mEntries.contains(from)) {
        return parentError(from) != 0 ? parentError(from) : fs::kNoEntry;
    }
    const bool isDirectory = !mEntries.at(from);
    if (isDirectory && isBelow(to, from)) {
        return fs::kInvalid;
    }
    if (from == to || !mEntries.contains(to)) {
        return parentError(to);
    }
    if (isDirectory != !mEntries.at(to)) {
        return isDirectory ? fs::kNotADirectory : fs::kIsADirectory;
    }
    return removalError(to);
}

// Checks an outcome, and tells whether the model must follow.
bool FileModel::took(bool succeeded, int expectedError, bool mayBeFull, const std::string& what) {
    const int error = succeeded ? 0 : errno;
    // kNoSpace is excused only where success was expected. The false returned then keeps the map
    // as it was.
    if (mayBeFull && expectedError == 0 && error == fs::kNoSpace) {
        ++mRefusals;
    } else {
        EXPECT_EQ(error, expectedError) << what;
    }
    return succeeded && expectedError == 0;
}

void FileModel::open() {
    static const std::string kModes[] = {"r", "r+", "w", "w+", "a", "a+"};
    const std::string& mode = kModes[pick(std::size(kModes))];
    const std::string path = pickPath();
    const auto entry = mEntries.find(path);
    const bool exists = entry != mEntries.end();
    const bool writes = mode != "r";
    // A directory opened for reading would give a handle without contents, which read() and seek()
    // could not model.
    if (mHandles.size() == kMostHandles || (exists && !entry->second && !writes)) {
        return;
    }

    int error = exists || parentError(path) != 0 || mode[0] != 'r' ? parentError(path) : fs::kNoEntry;
    const auto writesIt = [&](const Handle& other) { return other.contents == entry->second && other.writes; };
    if (exists && writes) {
        // A file takes one writer at a time, whereas readers may join.
        error = !entry->second ? fs::kIsADirectory : std::ranges::any_of(mHandles, writesIt) ? fs::kAccessDenied : 0;
    }
    file_FS* file = fopen_FS(full(path).c_str(), mode.c_str());
    if (!took(file != nullptr, error, !exists, "open " + mode + " " + path)) {
        return;
    }
    const Contents contents = exists ? entry->second : (mEntries[path] = std::make_shared<std::string>());
    // The shared string is cleared in place, so other handles see the cut too. Their positions
    // return to 0, but only if there was something to cut.
    if (mode[0] == 'w' && !contents->empty()) {
        contents->clear();
        for (Handle& other : mHandles) {
            other.position = other.contents == contents ? 0 : other.position;
        }
    }
    mHandles.push_back({file, contents, 0, mode[0] == 'r' || mode.size() == 2, writes, mode[0] == 'a'});
}

void FileModel::makeDirectory() {
    const std::string path = pickPath();
    const int error = mEntries.contains(path) ? fs::kExists : parentError(path);
    if (took(mkdir_FS(full(path).c_str(), 0777) == 0, error, true, "mkdir " + path)) {
        mEntries[path] = nullptr;
    }
}

void FileModel::remove() {
    const std::string path = pickPath();
    const bool exists = mEntries.contains(path);
    const int error = exists ? removalError(path) : parentError(path) != 0 ? parentError(path) : fs::kNoEntry;
    // A directory goes by either call and must give the same errors. The test for existence comes
    // first, since operator[] would add the path.
    const auto call = exists && !mEntries[path] && pick(2) == 0 ? rmdir_FS : unlink_FS;
    if (took(call(full(path).c_str()) == 0, error, false, "remove " + path)) {
        mEntries.erase(path);
    }
}

void FileModel::rename() {
    const std::string from = pickPath();
    const std::string to = pickPath();
    const int error = renameError(from, to);
    if (!took(rename_FS(full(from).c_str(), full(to).c_str()) == 0, error, true, "rename " + from + " " + to)) {
        return;
    }
    // Moved entries are assigned and the others emplaced, so a moved one wins over a replaced
    // target whichever comes first. With /n1 renamed to /n2, /n1/n3 becomes /n2/n3.
    std::map<std::string, Contents> renamed;
    for (const auto& [path, contents] : mEntries) {
        if (path == from || isBelow(path, from)) {
            renamed[to + path.substr(from.size())] = contents;
        } else {
            renamed.emplace(path, contents);
        }
    }
    mEntries = std::move(renamed);
}

void FileModel::status() {
    const std::string path = pickPath();
    const int error = mEntries.contains(path) ? 0 : parentError(path) != 0 ? parentError(path) : fs::kNoEntry;
    filestat_FS status;
    if (took(stat_FS(full(path).c_str(), &status) == 0, error, false, "stat " + path)) {
        EXPECT_EQ(status.isDirectory(), !mEntries[path]);
        EXPECT_EQ(status.size, mEntries[path] ? mEntries[path]->size() : 0) << path;
    }
}

void FileModel::use(std::size_t index) {
    Handle& handle = mHandles[index];
    const std::size_t choice = pick(20);
    if (choice < 5) {
        EXPECT_EQ(fclose_FS(handle.file), 0);
        mHandles.erase(mHandles.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    if (choice < 6) {
        EXPECT_EQ(fflush_FS(handle.file), 0);
    } else if (choice < 10) {
        seek(handle);
    } else if (choice < 14) {
        read(handle);
    } else {
        write(handle);
    }
    EXPECT_EQ(ftell_FS(handle.file), static_cast<long>(handle.position));
}

void FileModel::read(Handle& handle) {
    const std::size_t wanted = 1 + pick(mOptions.longestWrite);
    std::string bytes(wanted, '\0');
    // A read at the end of the file is short without being an error, so errno decides and must
    // start at 0.
    errno = 0;
    bytes.resize(fread_FS(bytes.data(), 1, wanted, handle.file));
    if (took(errno == 0, handle.reads ? 0 : fs::kAccessDenied, false, "read")) {
        const std::string& contents = *handle.contents;
        // substr throws for a start past the end, where a seek may have put the position.
        EXPECT_TRUE(bytes == contents.substr(std::min(handle.position, contents.size()), wanted));
        handle.position += bytes.size();
    }
}

void FileModel::write(Handle& handle) {
    // Whole sectors and single bytes take other paths than the rest.
    const std::size_t kind = pick(4);
    const std::size_t size = kind == 0 ? 512 * (1 + pick(4)) : 1 + pick(kind == 1 ? 20 : mOptions.longestWrite);
    const std::string bytes = randomText(mRandom, size);
    const std::size_t written = fwrite_FS(bytes.data(), 1, size, handle.file);
    took(written == size, handle.writes ? 0 : fs::kAccessDenied, true, "write");
    if (!handle.writes) {
        return;
    }

    std::string& contents = *handle.contents;
    handle.position = handle.appends ? contents.size() : handle.position;
    if (written != 0) {
        // Bytes skipped by a seek past the end read as zeros: 100 bytes, position 150 and 20
        // written give 170, with zeros from 100 to 149.
        contents.resize(std::max(contents.size(), handle.position + written));
        contents.replace(handle.position, written, bytes, 0, written);
        handle.position += written;
    } else if (handle.position > contents.size()) {
        // The volume ran full somewhere in the gap.
        EXPECT_EQ(fseek_FS(handle.file, 0, SEEK_END), 0);
        // How far the file grew depends on where the space ended, so the model takes the length
        // from the file, within the bounds checked next.
        const auto reached = static_cast<std::size_t>(ftell_FS(handle.file));
        EXPECT_TRUE(reached >= contents.size() && reached <= handle.position);
        contents.resize(reached);
        handle.position = reached;
    }
}

void FileModel::seek(Handle& handle) {
    const int whence = static_cast<int>(pick(3));
    const auto size = static_cast<long>(handle.contents->size());
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long>(handle.position) : size;
    // Ranges from 100 before the start to size + 1399, so both refused seeks and seeks past the
    // end occur.
    const long target = static_cast<long>(pick(size + 1500)) - 100;
    if (took(fseek_FS(handle.file, target - base, whence) == 0, target < 0 ? fs::kInvalid : 0, false, "seek")) {
        handle.position = target;
    }
}

}  // namespace test
