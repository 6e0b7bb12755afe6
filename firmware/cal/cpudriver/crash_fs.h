// The store that the fatal stop writes its dump to: one file of a fixed size. It takes no lock, never sleeps in the
// kernel, and takes all its memory from the resource that it is given.
#pragma once

#include <utility>

#include "cc/pmr/memory_resource.h"

namespace cal::fs {

class CrashFs {
public:
    // A file that is not open fails in every operation, without touching the flash.
    class FileImpl {
    public:
        virtual ~FileImpl() = default;

        [[nodiscard]] virtual bool isOpen() const = 0;
        [[nodiscard]] virtual int seek(long offset) = 0;  // 0 or -1

        // Both give the whole items that were moved.
        [[nodiscard]] virtual unsigned read(void* buffer, unsigned size, unsigned count) = 0;
        [[nodiscard]] virtual unsigned write(const void* data, unsigned size, unsigned count) = 0;

        [[nodiscard]] virtual unsigned size() = 0;
        [[nodiscard]] virtual long tell() const = 0;  // or -1
        [[nodiscard]] virtual int eof() const = 0;    // 1, 0 or -1
        [[nodiscard]] virtual int erase() = 0;        // 0, or 1 on failure; the position is 0 afterwards
        [[nodiscard]] virtual int close() = 0;        // 0 or -1; only now is all that was written on the flash
    };

    // Owns a file. Destroying it does not close the file.
    class CrashFile {
    public:
        CrashFile() = default;
        explicit CrashFile(cc::pmr::unique_ptr<FileImpl> file) : mFile(std::move(file)) {}

        explicit operator bool() const { return mFile != nullptr; }
        FileImpl* operator->() const { return mFile.get(); }

        // An empty handle answers -1 with EBADF.
        [[nodiscard]] int write(const char* data, unsigned size, unsigned count);

        // Leaves the handle empty.
        int close();

    private:
        cc::pmr::unique_ptr<FileImpl> mFile;
    };

    explicit CrashFs(cc::pmr::memory_resource& memory) : mMemory(memory) {}
    virtual ~CrashFs() = default;

    // Never empty, though the file may be not open.
    [[nodiscard]] virtual CrashFile open() = 0;

protected:
    cc::pmr::memory_resource& mMemory;
};

}  // namespace cal::fs
