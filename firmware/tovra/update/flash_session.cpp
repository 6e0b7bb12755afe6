#include "tovra/update/flash_session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "cc/text.h"
#include "tovra/log.h"
#include "tovra/update/flash_recovery.h"
#include "tovra/update/folders.h"
#include "tovra/update/records.h"
#include "tovra/update/release_removal.h"

namespace tovra {
namespace {

constexpr int kModeWrite = 0x20;
constexpr int kModeCreateAndWrite = 0x29;
// Each may hold a record, so their number bounds what a client can take of the heap.
constexpr std::size_t kMaxOpenFiles = 32;

constexpr std::string_view kAccessPath = "/manifest/access";
constexpr std::string_view kManifestStem = "meta/ostrel.";
constexpr std::array<std::string_view, 6> kDataModelExtensions{".json", ".tbdm", ".lson", ".lbdm", ".cson", ".cbdm"};
constexpr std::string_view kFlash0 = "/flash0";
// A file of one of these names in the root of flash0 would stand where the board needs a folder: from then on every
// update would fail to create it, and none could remove the file again.
constexpr std::array<std::string_view, 5> kFoldersOfFlash0{"META", "dataModels", "keystore", "appl", "nodes"};

enum class Record { Access, Version, HmiStatus, DetailedManifest, StandardManifest, UpdateStatus };

constexpr std::array<std::pair<std::string_view, Record>, 10> kGeneratedPaths{{
    {"/protocol/version", Record::Version},
    {"/status/hmi.ver", Record::Version},
    {"/hmi/status", Record::HmiStatus},
    {"/hmi/status.bin", Record::HmiStatus},
    {"/manifest/detailed", Record::DetailedManifest},
    {"/manifest/aboutDetailed.stat", Record::DetailedManifest},
    {"/manifest/standard", Record::StandardManifest},
    {"/manifest/about.stat", Record::StandardManifest},
    {"/update/status", Record::UpdateStatus},
    {"/update/update.stat", Record::UpdateStatus},
}};

std::optional<Record> recordAt(std::string_view path) {
    for (const auto& [known, record] : kGeneratedPaths) {
        if (path == known) {
            return record;
        }
    }
    return path.starts_with(kAccessPath) ? std::optional(Record::Access) : std::nullopt;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isManifestFile(const std::string& path) {
    return contains(cc::toLower(path), kManifestStem);
}

// The file system also takes a backslash for a separator, and ".." can lead as far as the boot image.
bool staysInItsFolder(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !contains(name, "\\") && !contains(name, {"\0", 1});
}

bool isFolderOfFlash0(std::string_view name) {
    return std::find(kFoldersOfFlash0.begin(), kFoldersOfFlash0.end(), name) != kFoldersOfFlash0.end();
}

bool isInAboutGroup(const OrderNumberMap::value_type& entry) {
    return std::count(entry.second.groups.begin(), entry.second.groups.end(), kAboutGroup) != 0;
}

}  // namespace

FlashSession::FlashSession(volume_mount_status_s& mountStatus) : mMountStatus(mountStatus) {
    loadMetaData(mOrderNumbers);
}

FlashSession::~FlashSession() {
    if (mFlashPrepared) {
        withdrawUpdate("its client left before it ended");
    }
}

int FlashSession::handleFlashMountStatus() {
    return prepareFlash(mMountStatus) ? 0 : -fs::kIoError;
}

int FlashSession::open(const std::string& path, int mode) {
    const bool writing = mode == kModeWrite || mode == kModeCreateAndWrite;
    if (!writing && !recordAt(path)) {
        return -fs::kNoEntry;
    }
    if (mOpenFiles.size() == kMaxOpenFiles) {
        return fail(fs::kBadHandle);
    }
    return writing && isUpdateFile(path) ? openUpdateFile(path) : remember(path, {});
}

// A package also carries files that are not for this board: their data is accepted and dropped.
bool FlashSession::isUpdateFile(const std::string& path) const {
    const std::string lower = cc::toLower(path);
    return lower.starts_with("/update/files") && !contains(path, "package.json") &&
           !contains(lower, "/update/files/meta/ostrel.") &&
           (!isManifestFile(path) || contains(path, mUpdateBaseDirectory));
}

int FlashSession::openUpdateFile(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string folder = folderFor(path);
    if (!staysInItsFolder(name) || (folder == kFlash0 && isFolderOfFlash0(name))) {
        return fail(fs::kBadHandle);
    }
    if (!mFlashPrepared) {
        log("An update begins: removing the installed release");
        if (handleFlashMountStatus() != 0) {
            return fail(fs::kIoError);
        }
    }
    mFlashPrepared = true;
    if (!isManifestFile(path) && mUpdateBaseDirectory.empty()) {
        mUpdateBaseDirectory = path.substr(0, path.rfind('/') + 1);
    }

    CalMkdirRecursive(folder, fs::kModePermissions);
    const cal::fs::CalPath flashPath(folder + "/" + name);
    cal::fs::CalFile file(flashPath, cal::fs::OpenMode::Write);
    return file ? remember(flashPath.string(), std::move(file)) : fail(fs::kBadHandle);
}

std::string FlashSession::folderFor(const std::string& path) {
    if (isManifestFile(path)) {
        return "/flash0/META";
    }
    const bool isDataModel = std::any_of(kDataModelExtensions.begin(), kDataModelExtensions.end(),
                                         [&path](std::string_view extension) { return path.ends_with(extension); });
    return isDataModel ? "/flash0/dataModels/firmware" : std::string(kFlash0);
}

int FlashSession::remember(const std::string& path, cal::fs::CalFile file) {
    mOpenFiles.emplace(mNextDescriptor, OpenFile{path, std::move(file), 0, {}});
    return mNextDescriptor++;
}

int FlashSession::close(int fd) {
    auto entry = mOpenFiles.extract(fd);
    if (entry.empty()) {
        return fail(fs::kBadHandle);
    }
    return entry.mapped().file.close() == 0 ? 0 : fail(fs::kIoError);
}

int FlashSession::pathOperation(const std::string& /*path*/) {
    return -fs::kNoEntry;
}

int FlashSession::read(int fd, cc::ByteSpan buffer, std::uint32_t offset) {
    const OpenFile* opened = find(fd);
    if (opened == nullptr) {
        return fail(fs::kBadHandle);
    }
    cc::ByteReader content(opened->content);
    content.skip(offset);
    const cc::ByteView piece = content.take(buffer.size());
    std::copy(piece.begin(), piece.end(), buffer.begin());
    return static_cast<int>(piece.size());
}

int FlashSession::write(int fd, cc::ByteView data, std::uint32_t offset) {
    OpenFile* opened = find(fd);
    if (opened == nullptr) {
        return fail(fs::kBadHandle);
    }
    const auto count = static_cast<int>(data.size());
    if (!opened->file) {
        const bool refused =
            recordAt(opened->path) == Record::Access && !records::appendRequestedCodes(data, mAccessIds);
        return refused ? fail(fs::kIoError) : count;
    }
    if (offset != opened->writePosition) {
        return fail(fs::kNoDevice);
    }
    if (fwrite_FS(data.data(), 1, data.size(), opened->file.get()) != data.size()) {
        // A full volume is told apart: a smaller release mends it, where other failures are the flash's.
        const int error = errno == fs::kNoSpace ? fs::kNoSpace : fs::kIoError;
        mOpenFiles.erase(fd);
        return fail(error);
    }
    opened->writePosition += count;
    return count;
}

int FlashSession::size(int fd) {
    OpenFile* opened = find(fd);
    if (opened == nullptr) {
        return fail(fs::kBadHandle);
    }
    opened->content = generate(opened->path);
    return static_cast<int>(opened->content.size());
}

cc::Bytes FlashSession::generate(const std::string& path) {
    const std::optional<Record> record = recordAt(path);
    if (!record) {
        return {};
    }
    switch (*record) {
        case Record::Access: return records::access(mOrderNumbers, std::exchange(mAccessIds, {}));
        case Record::Version: return records::version();
        case Record::HmiStatus: return records::hmiStatus(mFlashPrepared);
        case Record::DetailedManifest:
            return records::provideAboutImplementation(mOrderNumbers, [](const auto&) { return true; });
        case Record::StandardManifest: return records::provideAboutImplementation(mOrderNumbers, isInAboutGroup);
        // Asking for the status ends an update: the next file begins another.
        case Record::UpdateStatus: {
            const bool prepared = std::exchange(mFlashPrepared, false);
            if (prepared && mFailed) {
                withdrawUpdate("it failed");
            }
            return records::updateStatus(prepared, mFailed);
        }
    }
    return {};
}

FlashSession::OpenFile* FlashSession::find(int fd) {
    const auto entry = mOpenFiles.find(fd);
    return entry != mOpenFiles.end() ? &entry->second : nullptr;
}

void FlashSession::withdrawUpdate(const char* why) {
    std::erase_if(mOpenFiles, [](const auto& entry) { return static_cast<bool>(entry.second.file); });
    try {
        removeRelease();
        log("Removed the files of an update, since %s: flash0 holds no release", why);
    } catch (const std::exception& error) {
        log("Removing the files of an update, since %s, failed: %s", why, error.what());
    }
}

int FlashSession::fail(int error) {
    mFailed = true;
    return -error;
}

}  // namespace tovra
