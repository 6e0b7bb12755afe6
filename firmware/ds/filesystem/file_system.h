// Files and folders behind interfaces that report by result codes and never throw.
#pragma once

#include <cstdint>
#include <gsl/span>
#include <memory>
#include <string>
#include <vector>

namespace ds::filesystem {

// A number means different things in different operations.
enum class Code : std::uint32_t {
    Ok = 0,
    EmptyPath = 1,
    AlreadyExists = 2,
    WrongAccess = 2,
    NotAFile = 3,
    PositionFailed = 3,
    ReadFailed = 4,
    NotEmpty = 5,
    WriteFailed = 5,
    NotOpen = 6,
    EarlierError = 7,
    RemoveFailed = 7,
    Failed = 8,
    OpenFailed = 9,
};

// The value counts only with Code::Ok.
template <typename T>
struct [[nodiscard]] Result {
    Code code = Code::Ok;
    T value{};
};

// One task uses it at a time. Every operation answers NotOpen after Close, and all but Close answer EarlierError once
// an operation on the file has failed.
class IFile {
public:
    virtual ~IFile() = default;

    virtual Result<std::uint32_t> GetSize() = 0;
    virtual Result<std::uint32_t> GetPosition() = 0;
    [[nodiscard]] virtual Code SetPosition(std::uint32_t position) = 0;
    // The number of bytes read, which is short only at the end of the file.
    virtual Result<std::uint32_t> Read(gsl::span<std::uint8_t> buffer) = 0;
    // WriteFailed unless all of it was written.
    [[nodiscard]] virtual Code Write(gsl::span<const std::uint8_t> data) = 0;
    [[nodiscard]] virtual Code Flush() = 0;
    // Failed when the data may not have reached the medium. The file is closed all the same.
    [[nodiscard]] virtual Code Close() = 0;
};

class IFileSystemBasic {
public:
    // Write and Truncate both begin with an empty file. Any other value reads.
    enum class Mode { Read = 0, Write = 1, Append = 2, Truncate = 3 };

    virtual ~IFileSystemBasic() = default;

    virtual Result<std::unique_ptr<IFile>> GetFileInstance(const std::string& path, Mode mode) = 0;
    [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
    [[nodiscard]] virtual bool IsDirectory(const std::string& path) = 0;
    [[nodiscard]] virtual bool IsFile(const std::string& path) = 0;
};

class IFileSystem : public IFileSystemBasic {
public:
    enum class DirDeleteOpts { OnlyIfEmpty = 0, Recursive = 1 };

    // One level only.
    virtual Code PalCreateDirectory(const std::string& path) = 0;
    virtual Code PalRemoveDirectory(const std::string& path, DirDeleteOpts option) = 0;
    // The names of the files and folders in a folder. One that cannot be opened has none, and is no failure.
    virtual Result<std::vector<std::string>> ListDirectories(const std::string& path) = 0;
    virtual Code RemoveFile(const std::string& path) = 0;
};

}  // namespace ds::filesystem
