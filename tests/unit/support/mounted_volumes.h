// Empty /flash0, /flash1 and /tmp for the life of the object, on the real drivers. Link `fs_test_support`.
#pragma once

#include <optional>
#include <string>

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

}  // namespace test
