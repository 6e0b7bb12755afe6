// The small file system that an update tool sees: virtual files to read, and update files to write
// (docs/ethernet-update.md). A result is a descriptor or a count, or else a negated error number. One task at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cc/bytes.h"
#include "fs/mount/mount.h"
#include "fs/wrappers/cal_file.h"
#include "tovra/version_metadata.h"

namespace tovra {

class IFlashSession {
public:
    virtual ~IFlashSession() = default;

    // See `prepareFlash`: 0, or -5 when flash0 cannot be recreated.
    virtual int handleFlashMountStatus() = 0;
    // The first update file prepares the flash, and so removes the installed release; that may raise.
    virtual int open(const std::string& path, int mode) = 0;
    virtual int close(int fd) = 0;
    virtual int pathOperation(const std::string& path) = 0;
    // Fills the buffer wholly, or answers 0.
    virtual int read(int fd, cc::ByteSpan buffer, std::uint32_t offset) = 0;
    // An update file is written from its start to its end, without gaps.
    virtual int write(int fd, cc::ByteView data, std::uint32_t offset) = 0;
    // Generates a virtual file's content anew. 0 for an update file.
    virtual int size(int fd) = 0;
};

// An update ends when its status is read. One that ends otherwise (its client failed, stopped or vanished), or whose
// status tells of a failure, leaves no part of its release on the flash: the board then holds no release, and the
// next update has all of the room.
class FlashSession final : public IFlashSession {
public:
    explicit FlashSession(volume_mount_status_s& mountStatus);
    FlashSession(const FlashSession&) = delete;
    FlashSession& operator=(const FlashSession&) = delete;
    // Where an update has begun and not ended, removes it.
    ~FlashSession() override;

    int handleFlashMountStatus() override;
    int open(const std::string& path, int mode) override;
    int close(int fd) override;
    int pathOperation(const std::string& path) override;
    int read(int fd, cc::ByteSpan buffer, std::uint32_t offset) override;
    int write(int fd, cc::ByteView data, std::uint32_t offset) override;
    int size(int fd) override;

private:
    struct OpenFile {
        std::string path;
        cal::fs::CalFile file;
        std::uint32_t writePosition = 0;
        cc::Bytes content;
    };

    [[nodiscard]] bool isUpdateFile(const std::string& path) const;
    int openUpdateFile(const std::string& path);
    [[nodiscard]] static std::string folderFor(const std::string& path);
    int remember(const std::string& path, cal::fs::CalFile file);
    OpenFile* find(int fd);
    cc::Bytes generate(const std::string& path);
    int fail(int error);
    // Removes what an update that has not ended well has written; a failure is logged.
    void withdrawUpdate(const char* why);

    volume_mount_status_s& mMountStatus;
    OrderNumberMap mOrderNumbers;
    std::vector<std::uint32_t> mAccessIds;
    std::map<int, OpenFile> mOpenFiles;
    int mNextDescriptor = 1;
    bool mFlashPrepared = false;
    bool mFailed = false;
    std::string mUpdateBaseDirectory;
};

}  // namespace tovra
