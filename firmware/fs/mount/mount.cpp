#include "fs/mount/mount.h"

#include <cstring>
#include <string_view>

#include "fs/drivers/ram_volume.h"
#include "fs/ftl/ftl_volume.h"
#include "fs/mount/board_flash.h"
#include "fs/mount/sd_volume.h"
#include "fs/volume/volume_manager.h"
#include "fs/volume/volume_table.h"

volume_mount_status_s volume_mount_status;

namespace {

constexpr int kFailed = -1;
constexpr int kUnknownVolume = -2;
constexpr int kNoChip = -2;
constexpr int kNoTranslationLayer = -4;

std::uint8_t tmpMemory[0x300000];
std::uint8_t fumMemory[0xA00000];

void explainMountError(int error) {
    switch (error) {
        case fs::kExists: return DoruduRIVPrintf("was already mounted.\n");
        case fs::kBadAddress: return DoruduRIVPrintf("name equals NULL.\n");
        case fs::kNoEntry: return DoruduRIVPrintf("No volume matching the specified name has been installed.\n");
        case fs::kNameTooLong: return DoruduRIVPrintf("path length exceeds PATH_MAX and _PATH_NO_TRUNC is TRUE.\n");
        default: return DoruduRIVPrintf("unexpected mount error (%d)\n", error);
    }
}

int formatAndMount(const char* name, std::uint32_t* formatted) {
    DoruduRIVPrintf("is unformatted\n");
    if (format_FS(name) != 0) {
        DoruduRIVPrintf("Format failed\n");
        return kFailed;
    }
    DoruduRIVPrintf("Format succeeded\n");
    *formatted = 1;
    if (mount_FS(name) != 0) {
        const int error = errno;
        DoruduRIVPrintf("Mount error! %d [%d, %s]\n", kFailed, error, std::strerror(error));
        return kFailed;
    }
    DoruduRIVPrintf("mount_FS (%s) - Successful\n", name);
    return 0;
}

int createVolume(fs::BoardFlash& flash) {
    // The scan repairs what it finds, which it must not do under a translation layer that is at work.
    if (fs::volumeTable().FsFindVolume(flash.region.name)) {
        return 0;
    }
    if (!flash.identify()) {
        return kNoChip;
    }
    return fs::withErrno([&] { fs::ftl::ftl_create(*flash.driver, flash.region); }) == 0 ? 0 : kNoTranslationLayer;
}

// The volume stays installed when it does not mount, so that the caller can decide what becomes of it.
int create_and_mount_volume(fs::BoardFlash& flash, std::uint32_t* formatted) {
    const char* name = flash.region.name;
    if (const int error = createVolume(flash)) {
        DoruduRIVPrintf("%s volume creation failed with %d\r\n", name, error);
        return error;
    }
    const int result = mountVolume(name, formatted);
    if (result != 0) {
        DoruduRIVPrintf("%s volume mounting failed with %d\r\n", name, result);
    }
    DoruduRIVPrintf("Volume %s created: %p\n", name, static_cast<void*>(&flash));
    DoruduRIVPrintf("Volume %s size: %u\n", name, static_cast<unsigned>(flash.region.size));
    return result;
}

// `sizeLine` formats the size with one %u.
int mountRamVolume(const fs::RamVolumeDescriptor& volume, const char* sizeLine) {
    DoruduRIVPrintf(sizeLine, static_cast<unsigned>(volume.memory.size()));
    std::uint32_t formatted = 0;
    const int result = fs::ramVolumeSetup(volume);
    return result != 0 ? result : mountVolume(volume.name, &formatted);
}

std::string_view nameOrEmpty(const char* name) {
    return name != nullptr ? name : "";
}

}  // namespace

int mount_named_volume(const char* name) {
    const std::string_view volume = nameOrEmpty(name);
    if (volume == "flash0") {
        const int result = create_and_mount_volume(fs::init_flash0_drivers(), &volume_mount_status.formatted);
        if (result != 0) {
            volume_mount_status.failed = 1;
        }
        return result;
    }
    if (volume == "flash1") {
        fs::BoardFlash* flash = fs::init_flash1_drivers();
        std::uint32_t formatted = 0;
        return flash != nullptr ? create_and_mount_volume(*flash, &formatted) : kNoChip;
    }
    if (volume == "tmp") {
        return mountRamVolume({"tmp", tmpMemory}, "Volume tmp size: %u\n");
    }
    if (volume == "fum") {
        return mountRamVolume({"fum", fumMemory}, "Volume fum size: %u\n");
    }
    if (volume == "sd0") {
        return fs::withErrno(fs::mountSdVolume);
    }
    return kUnknownVolume;
}

int mountVolume(const char* name, std::uint32_t* formatted) {
    DoruduRIVPrintf("VOL: %s\n", nameOrEmpty(name).data());
    if (mount_FS(name) == 0) {
        DoruduRIVPrintf("mount_FS (%s) - Successful.\n", name);
        return 0;
    }
    if (errno == fs::kInvalid) {
        return formatAndMount(name, formatted);
    }
    explainMountError(errno);
    return kFailed;
}

int reinit_flash_volume(const char* name) {
    const std::string_view volume = nameOrEmpty(name);
    if (volume != "flash0" && volume != "flash1") {
        return kUnknownVolume;
    }
    fs::BoardFlash* flash = volume == "flash0" ? &fs::init_flash0_drivers() : fs::init_flash1_drivers();
    if (flash == nullptr) {
        return kFailed;
    }
    // It may never have been installed, or may lose changes: neither matters to a region that is about to be erased.
    FsRemoveVolume(name);
    return flash->identify() && fs::eraseRegion(*flash->driver, flash->region) == 0 ? 0 : kFailed;
}
