// Empty /flash0, /flash1 and /tmp for the life of the object, on the real drivers. Link `fs_test_support`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fs/api/file_api.h"
#include "tests/unit/support/flash_board.h"

namespace test {

class MountedVolumes : public FlashBoard {
public:
    MountedVolumes();
    explicit MountedVolumes(sim::NativeMachine& machine);

    // A power loss and a new start: the flash volumes keep what they had committed, and /tmp is empty.
    void restart();

private:
    void mountAll();
};

// Creates the file and its directories, and commits. Throws std::runtime_error when that fails.
void writeFile(const std::string& path, cc::ByteView contents);
void writeFile(const std::string& path, std::string_view contents);

// Nothing when the file cannot be opened.
std::optional<std::string> readFile(const std::string& path);

// Holds every file handle of the pool open on the file, so that an existing file cannot be opened, until released.
class AllHandlesTaken {
public:
    explicit AllHandlesTaken(const std::string& path);
    AllHandlesTaken(const AllHandlesTaken&) = delete;
    AllHandlesTaken& operator=(const AllHandlesTaken&) = delete;
    ~AllHandlesTaken() { release(); }

    void release();

private:
    std::vector<file_FS*> mHandles;
};

}  // namespace test
