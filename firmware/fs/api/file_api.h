// The file API. Any task on core 0 may call it.
//
// A call that fails sets errno to one of fs/port/errors.h; a call that succeeds leaves errno alone. Changes to a flash
// volume (closing, renaming and removing too) survive a power loss only once the volume has committed: fflush_FS of a
// written file, fflush_FS(nullptr) and CalSyncVolume do that.
//
// ".." may leave a volume, so a name that comes from outside must be confined by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fs/api/file_status.h"
#include "fs/port/errors.h"

// An open file or directory: one of a pool of 20.
struct file_FS;

// The mode is "r", "w" or "a", optionally with "+" and "b". Null on failure.
[[nodiscard]] file_FS* fopen_FS(const char* path, const char* mode);

// 0 or -1. The handle is given back in either case.
int fclose_FS(file_FS* file);

// Commits the file's volume if the file was written, or with null every mounted volume. 0 or -1.
int fflush_FS(file_FS* file);

// Both return the whole items that were moved; fewer than asked means an error, or the end of the file.
std::size_t fread_FS(void* buffer, std::size_t size, std::size_t count, file_FS* file);
std::size_t fwrite_FS(const void* buffer, std::size_t size, std::size_t count, file_FS* file);

// `whence` is SEEK_SET, SEEK_CUR or SEEK_END. Writing beyond the end fills the gap with zeros. 0 or -1.
int fseek_FS(file_FS* file, long offset, int whence);

// The position, or -1.
[[nodiscard]] long ftell_FS(file_FS* file);

// 1 when a read has reached the end of the file, else 0.
[[nodiscard]] int feof_FS(file_FS* file);

// 1 when an operation on the file has failed, else 0.
[[nodiscard]] int ferror_FS(file_FS* file);

[[nodiscard]] file_FS* opendir_FS(const char* path);

// The next entry, never "." or "..", valid until the next call; null at the end. `status` may be null.
dirent_FS* readdir_FS(file_FS* directory, filestat_FS* status);

int closedir_FS(file_FS* directory);

// These take no handle from the pool, and return 0 or -1.
int mkdir_FS(const char* path, std::uint32_t permission);
int rmdir_FS(const char* path);
int unlink_FS(const char* path);
int rename_FS(const char* oldPath, const char* newPath);
[[nodiscard]] int stat_FS(const char* path, filestat_FS* status);
[[nodiscard]] int access_FS(const char* path);
