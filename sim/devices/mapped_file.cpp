/*
 * Maps a whole file into memory for reading and writing, and unmaps it on destruction.
 */
#include "sim/devices/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gsl/util>
#include <system_error>

namespace sim {

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    // A mapping stays valid after its descriptor is closed, so the descriptor is needed only here.
    const auto closeFile = gsl::finally([file] { close(file); });
    const std::size_t size = std::filesystem::file_size(path);
    // An empty file ends in the exception below, as mmap() refuses a length of 0.
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (start == MAP_FAILED) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    mBytes = {static_cast<std::uint8_t*>(start), size};
}

MappedFile::~MappedFile() {
    munmap(mBytes.data(), mBytes.size());
}

}  // namespace sim
