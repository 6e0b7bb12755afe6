#include "ds/storagehandler/fs_facade.h"

#include <cerrno>

#include "ds/util/io/directory.h"
#include "ds/util/io/path.h"
#include "fs/api/handle_pool.h"
#include "fs/wrappers/cal_fs.h"

namespace ds::storagehandler {
namespace {

int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

file_FS* CalFSFacade::openFile(const char* path, const char* mode) {
    return fopen_FS(path, mode);
}

file_FS* CalFSFacade::openDir(const char* path) {
    return opendir_FS(path);
}

dirent_FS* CalFSFacade::readDir(file_FS* directory, filestat_FS* status) {
    return readdir_FS(directory, status);
}

int CalFSFacade::rename(const char* from, const char* to) {
    return rename_FS(from, to);
}

int CalFSFacade::closeDir(file_FS* directory) {
    return fs::isPoolBlock(directory) ? closedir_FS(directory) : failWith(fs::kBadHandle);
}

int CalFSFacade::closeFile(file_FS* file) {
    return fcloseFlushed(file);
}

std::size_t CalFSFacade::write(const void* buffer, std::size_t size, std::size_t count, file_FS* file) {
    return fwrite_FS(buffer, size, count, file);
}

int CalFSFacade::seek(file_FS* file, long offset, int whence) {
    return fs::isPoolBlock(file) ? fseek_FS(file, offset, whence) : failWith(fs::kBadHandle);
}

int CalFSFacade::flush(file_FS* file) {
    return fflush_FS(file);
}

long CalFSFacade::tell(file_FS* file) {
    return fs::isPoolBlock(file) ? ftell_FS(file) : failWith(fs::kBadHandle);
}

int CalFSFacade::getFileSize(const char* path, std::uint32_t* size) {
    if (path == nullptr) {
        return failWith(fs::kBadAddress);
    }
    filestat_FS status;
    if (stat_FS(path, &status) != 0 || size == nullptr) {
        return -1;
    }
    *size = status.size;
    return 0;
}

std::size_t CalFSFacade::read(void* buffer, std::size_t size, std::size_t count, file_FS* file) {
    return fread_FS(buffer, size, count, file);
}

int CalFSFacade::fileExists(const char* path) {
    if (path == nullptr) {
        return failWith(fs::kBadAddress);
    }
    return CalIsDir(path) == 0 ? failWith(fs::kNoEntry) : access_FS(path);
}

int CalFSFacade::removeFile(const char* path) {
    return CalUnlinkSync(path);
}

bool CalFSFacade::dirExists(const std::string& path) {
    return util::io::isDirectory(path);
}

int CalFSFacade::dirCreate(const std::string& path) {
    try {
        util::io::Directory::Create(path);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace ds::storagehandler
