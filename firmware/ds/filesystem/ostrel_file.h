// An open file of the file API. The destructor closes it, but cannot report a failure.
#pragma once

#include "ds/filesystem/file_system.h"
#include "fs/wrappers/cal_file.h"

namespace ds::filesystem {

class OstrelFile final : public IFile {
public:
    OstrelFile(std::string path, cal::fs::OpenMode mode) : mPath(std::move(path)), mMode(mode), mFile(mPath, mode) {}

    [[nodiscard]] bool isOpen() const { return static_cast<bool>(mFile); }

    Result<std::uint32_t> GetSize() override;
    Result<std::uint32_t> GetPosition() override;
    Code SetPosition(std::uint32_t position) override;
    Result<std::uint32_t> Read(gsl::span<std::uint8_t> buffer) override;
    Code Write(gsl::span<const std::uint8_t> data) override;
    Code Flush() override;
    Code Close() override;

private:
    // Why the file cannot be used, if so.
    [[nodiscard]] Code check(bool accessAllowed = true) const;

    cal::fs::CalPath mPath;
    cal::fs::OpenMode mMode;
    cal::fs::CalFile mFile;
};

}  // namespace ds::filesystem
