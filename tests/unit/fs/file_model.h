// Random operations of the file API on one volume, each checked against a model in memory. It knows nothing of formats.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fs/api/file_api.h"

namespace test {

// By the path below the root; a directory has no contents.
using FileTree = std::map<std::string, std::optional<std::string>>;

// Lists and reads all that lies below a directory.
FileTree readTree(const std::string& root);

std::string randomText(std::mt19937& random, std::size_t size);

class FileModel {
public:
    struct Options {
        std::string root;  // an empty directory
        unsigned seed = 1;
        std::size_t longestWrite = 6000;
        bool removesOpenFiles = true;    // otherwise that is refused with kBusy
        bool findsParentsFirst = false;  // a rename fails on its target's path before it looks for its source
    };

    explicit FileModel(Options options) : mOptions(std::move(options)), mRandom(mOptions.seed) {}
    ~FileModel() { closeAll(); }

    // Stops at the first operation that fails the test. Any change but a removal may find the volume full.
    void run(unsigned operations);
    void closeAll();

    [[nodiscard]] FileTree tree() const;
    [[nodiscard]] unsigned refusalsForSpace() const { return mRefusals; }

private:
    using Contents = std::shared_ptr<std::string>;  // null for a directory

    struct Handle {
        file_FS* file;
        Contents contents;
        std::size_t position;
        bool reads;
        bool writes;
        bool appends;
    };

    std::size_t pick(std::size_t below) { return mRandom() % below; }
    std::string pickPath();
    [[nodiscard]] std::string full(const std::string& path) const { return mOptions.root + path; }
    [[nodiscard]] int parentError(const std::string& path) const;
    [[nodiscard]] int removalError(const std::string& path) const;
    [[nodiscard]] int renameError(const std::string& from, const std::string& to) const;
    bool took(bool succeeded, int expectedError, bool mayBeFull, const std::string& what);

    void open();
    void makeDirectory();
    void remove();
    void rename();
    void status();
    void use(std::size_t index);
    void read(Handle& handle);
    void write(Handle& handle);
    void seek(Handle& handle);

    Options mOptions;
    std::mt19937 mRandom;
    std::map<std::string, Contents> mEntries;
    std::vector<Handle> mHandles;
    unsigned mRefusals = 0;
};

}  // namespace test
