// The storage handler's way to the volumes, which a test can replace. Results and errno are those of the file API;
// nothing is thrown or logged.
#pragma once

#include <string>

#include "fs/api/file_api.h"

namespace ds::storagehandler {

class ICalFSFacade {
public:
    virtual ~ICalFSFacade() = default;

    [[nodiscard]] virtual file_FS* openFile(const char* path, const char* mode) = 0;
    [[nodiscard]] virtual file_FS* openDir(const char* path) = 0;
    virtual dirent_FS* readDir(file_FS* directory, filestat_FS* status) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int closeDir(file_FS* directory) = 0;
    // Fails when the flush or the close does. The handle is given back in any case.
    virtual int closeFile(file_FS* file) = 0;
    virtual std::size_t write(const void* buffer, std::size_t size, std::size_t count, file_FS* file) = 0;
    virtual int seek(file_FS* file, long offset, int whence) = 0;
    virtual int flush(file_FS* file) = 0;
    [[nodiscard]] virtual long tell(file_FS* file) = 0;
    [[nodiscard]] virtual int getFileSize(const char* path, std::uint32_t* size) = 0;
    virtual std::size_t read(void* buffer, std::size_t size, std::size_t count, file_FS* file) = 0;
    // 0 when it does. A directory counts as missing.
    [[nodiscard]] virtual int fileExists(const char* path) = 0;
    // Commits the volume.
    virtual int removeFile(const char* path) = 0;
    [[nodiscard]] virtual bool dirExists(const std::string& path) = 0;
    // With the parents that are missing.
    virtual int dirCreate(const std::string& path) = 0;
};

class CalFSFacade : public ICalFSFacade {
public:
    file_FS* openFile(const char* path, const char* mode) override;
    file_FS* openDir(const char* path) override;
    dirent_FS* readDir(file_FS* directory, filestat_FS* status) override;
    int rename(const char* from, const char* to) override;
    int closeDir(file_FS* directory) override;
    int closeFile(file_FS* file) override;
    std::size_t write(const void* buffer, std::size_t size, std::size_t count, file_FS* file) override;
    int seek(file_FS* file, long offset, int whence) override;
    int flush(file_FS* file) override;
    long tell(file_FS* file) override;
    int getFileSize(const char* path, std::uint32_t* size) override;
    std::size_t read(void* buffer, std::size_t size, std::size_t count, file_FS* file) override;
    int fileExists(const char* path) override;
    int removeFile(const char* path) override;
    bool dirExists(const std::string& path) override;
    int dirCreate(const std::string& path) override;
};

}  // namespace ds::storagehandler
