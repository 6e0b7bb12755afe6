// Copies files to and from the flash of a virtual board, with the firmware's own file system on the chip models.
// `tovractl board put` and `get` call it:
//
//     board_files SETTINGS put LOCAL BOARD_PATH
//     board_files SETTINGS get BOARD_PATH LOCAL
//     board_files SETTINGS remove BOARD_PATH
//
// The firmware's messages go to standard output, and the one line of a failure to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "cal/kernel/kernel_start.h"
#include "fs/mount/board_flash.h"
#include "fs/mount/mount.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"
#include "sim/board/flash_chips.h"
#include "sim/native/native_machine.h"

namespace {

namespace host = std::filesystem;
using cal::fs::CalFile;
using cal::fs::CalPath;
using cal::fs::OpenMode;

constexpr std::size_t kChunkSize = 64 * 1024;

// The file system's numbers are the host's only up to kOutOfRange.
std::string describe(int error) {
    switch (error) {
        case fs::kNameTooLong: return "File name too long";
        case fs::kInconsistent: return "The volume is damaged";
        default: return std::strerror(error);
    }
}

void check(bool succeeded, const std::string& subject) {
    if (!succeeded) {
        throw std::runtime_error(subject + ": " + describe(errno));
    }
}

std::string volumeOf(const std::string& boardPath) {
    return boardPath.substr(0, boardPath.find('/', 1));
}

void mountVolumeOf(const std::string& boardPath) {
    const std::string first = volumeOf(boardPath);
    if (first != "/flash0" && first != "/flash1" && first != "/dev") {
        throw std::runtime_error(boardPath + ": not below /flash0, /flash1 or /dev");
    }
    FsModuleList(FsStartPhase::First);
    FsModuleList(FsStartPhase::Second);

    // The raw devices need no more than the chip, which mounting identifies even where it fails afterwards.
    const char* volume = first == "/flash1" ? "flash1" : "flash0";
    if (mount_named_volume(volume) != 0 && first != "/dev") {
        throw std::runtime_error(first + " does not mount: its chip is missing, unknown, too small or damaged");
    }
}

void putFile(const host::path& local, const std::string& boardPath) {
    std::ifstream source(local, std::ios::binary);
    check(source.is_open(), local);
    CalFile file(CalPath(boardPath), OpenMode::Write);
    check(static_cast<bool>(file), boardPath);
    for (std::string chunk(kChunkSize, '\0'); source;) {
        const auto size = static_cast<std::size_t>(source.read(chunk.data(), kChunkSize).gcount());
        check(!source.bad(), local);
        if (fwrite_FS(chunk.data(), 1, size, file.get()) != size) {
            // Half a file would pass for a whole one.
            const int error = errno;
            unlink_FS(boardPath.c_str());
            throw std::runtime_error(boardPath + ": " + describe(error));
        }
    }
    check(file.close() == 0, boardPath);
}

// A raw device takes what fits before the region that follows it: the boot area ends where the crash area begins.
std::uintmax_t deviceRoom(const std::string& boardPath) {
    if (boardPath == "/dev/bootflash") {
        return fs::kCrashFlashRegion.base;
    }
    if (boardPath == "/dev/crashflash") {
        return fs::kCrashFlashRegion.size;
    }
    throw std::runtime_error(boardPath + ": " + describe(ENODEV));
}

std::uintmax_t roundedUp(std::uintmax_t bytes, std::uintmax_t unit) {
    return unit == 0 ? bytes : (bytes + unit - 1) / unit * unit;
}

struct Room {
    std::uintmax_t taken = 0;  // by the files of a put, in whole units of the volume
    std::uintmax_t given = 0;  // back by the files that they replace
};

Room roomFor(const host::path& local, const std::string& boardPath, std::uintmax_t unit) {
    Room room;
    if (host::is_directory(local)) {
        for (const host::path& child : host::directory_iterator(local)) {
            const Room part = roomFor(child, boardPath + "/" + child.filename().string(), unit);
            room.taken += part.taken;
            room.given += part.given;
        }
        return room;
    }
    const std::string target =
        CalIsDir(boardPath.c_str()) == 0 ? boardPath + "/" + local.filename().string() : boardPath;
    filestat_FS replaced;
    room.given = CalStat(target.c_str(), &replaced) == 0 ? roundedUp(replaced.size, unit) : 0;
    room.taken = roundedUp(host::file_size(local), unit);
    return room;
}

// Checked before the first write, so that a copy that cannot fit leaves the old files where they are. The room is what
// the volume's files leave: on a board that has started, its own files (the boot counter among them) take some of what
// an empty flash0 holds.
void checkRoom(const host::path& local, const std::string& boardPath) {
    if (boardPath.starts_with("/dev/")) {
        const std::uintmax_t size = host::is_directory(local) ? 0 : host::file_size(local);
        if (host::is_directory(local) || size > deviceRoom(boardPath)) {
            throw std::runtime_error(boardPath + ": " + describe(ENOSPC) + ": it takes " +
                                     std::to_string(deviceRoom(boardPath)) + " bytes, not " + std::to_string(size));
        }
        return;
    }
    const std::string volume = volumeOf(boardPath);
    CalVolumeUsage usage;
    check(CalGetVolumeUsage(volume.c_str(), &usage) == 0, volume);
    const Room room = roomFor(local, boardPath, usage.unitBytes);
    if (room.taken > usage.freeBytes + room.given) {
        throw std::runtime_error(boardPath + ": " + describe(ENOSPC) + ": it needs " + std::to_string(room.taken) +
                                 " bytes, and " + volume + " has " + std::to_string(usage.freeBytes + room.given) +
                                 " for it beside the files that it keeps");
    }
}

void put(const host::path& local, const std::string& boardPath) {
    if (host::is_directory(local)) {
        check(CalPath(boardPath).mkdirRecursive() == 0, boardPath);
        // Sorted, so that the same folder always gives the same flash contents.
        for (const host::path& child : std::set<host::path>(host::directory_iterator(local), {})) {
            put(child, boardPath + "/" + child.filename().string());
        }
    } else if (CalIsDir(boardPath.c_str()) == 0) {
        putFile(local, boardPath + "/" + local.filename().string());
    } else {
        check(boardPath.starts_with("/dev/") || CalPath(CalDirName(boardPath)).mkdirRecursive() == 0, boardPath);
        putFile(local, boardPath);
    }
}

void getFile(const std::string& boardPath, const host::path& local) {
    const CalFile file(CalPath(boardPath), OpenMode::Read);
    check(static_cast<bool>(file), boardPath);
    std::ofstream target(local, std::ios::binary);
    check(target.is_open(), local);
    for (std::string chunk(kChunkSize, '\0'); feof_FS(file.get()) == 0;) {
        target.write(chunk.data(), static_cast<std::streamsize>(fread_FS(chunk.data(), 1, kChunkSize, file.get())));
        check(ferror_FS(file.get()) == 0, boardPath);
    }
    check(target.flush().good(), local);
}

std::vector<std::string> namesIn(const std::string& directory) {
    file_FS* listing = opendir_FS(directory.c_str());
    check(listing != nullptr, directory);
    std::vector<std::string> names;
    cal::fs::ListIterator entry(listing);
    while (entry.next()) {
        // A forged image must not reach outside the local folder.
        if (entry.name().find('/') != std::string::npos) {
            throw std::runtime_error(directory + ": " + describe(fs::kInconsistent));
        }
        names.emplace_back(entry.name());
    }
    check(ferror_FS(listing) == 0, directory);
    return names;
}

void get(const std::string& boardPath, const host::path& local) {
    if (CalIsDir(boardPath.c_str()) != 0) {
        getFile(boardPath, host::is_directory(local) ? local / host::path(boardPath).filename() : local);
        return;
    }
    host::create_directories(local);
    for (const std::string& name : namesIn(boardPath)) {
        get(boardPath + "/" + name, local / name);
    }
}

// Whatever stands there, a file or a folder with all that it holds. Nothing there is no failure.
void remove(const std::string& boardPath) {
    if (CalIsDir(boardPath.c_str()) == 0) {
        check(CalRmdirRecursive(boardPath.c_str()) == 0, boardPath);
    } else {
        check(unlink_FS(boardPath.c_str()) == 0 || errno == fs::kNoEntry, boardPath);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const bool removes = argc == 4 && arguments[2] == "remove";
    if (!removes && (argc != 5 || (arguments[2] != "put" && arguments[2] != "get"))) {
        std::fputs("usage: board_files SETTINGS (put LOCAL BOARD_PATH | get BOARD_PATH LOCAL | remove BOARD_PATH)\n",
                   stderr);
        return 2;
    }
    try {
        cal::startKernel();
        sim::NativeMachine machine;
        sim::PowerSupply supply;
        const sim::FlashChips chips(machine, sim::Settings(arguments[1]), supply);
        if (removes) {
            mountVolumeOf(arguments[3]);
            remove(arguments[3]);
            check(fflush_FS(nullptr) == 0, arguments[3]);
        } else if (arguments[2] == "put") {
            mountVolumeOf(arguments[4]);
            checkRoom(arguments[3], arguments[4]);
            put(arguments[3], arguments[4]);
            check(fflush_FS(nullptr) == 0, arguments[4]);
        } else {
            mountVolumeOf(arguments[3]);
            get(arguments[3], arguments[4]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
