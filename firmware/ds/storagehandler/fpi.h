// A host names a file by a file path identifier (FPI) and an index, never by its path. These are the identifiers and
// the places that they stand for (docs/storage-protocol.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ds::storagehandler {

using Fpi = std::uint16_t;

// The identifiers from `first` to `last`, which number their folders or slots from `base`.
struct FpiRange {
    [[nodiscard]] constexpr bool contains(Fpi fpi) const { return first <= fpi && fpi <= last; }
    [[nodiscard]] constexpr std::uint16_t number(Fpi fpi) const { return static_cast<std::uint16_t>(fpi - base); }
    [[nodiscard]] std::string folderIn(const std::string& parent, Fpi fpi) const {
        return parent + "/" + std::to_string(number(fpi));
    }

    Fpi base;
    Fpi first;
    Fpi last;
};

namespace fpi {

constexpr Fpi kFirmware = 2;
constexpr Fpi kBootFlash = 3;
constexpr Fpi kSecurityManifest = 60;
constexpr Fpi kReleaseModels = 98;
constexpr Fpi kDynamicManifest = 100;
constexpr Fpi kGlobalEeprom = 101;
constexpr Fpi kGlobalModels = 102;
constexpr Fpi kNodeData = 120;
constexpr Fpi kDebugSignals = 121;
constexpr Fpi kLocalEeprom = 201;
constexpr Fpi kOperatingData = 203;
constexpr Fpi kJournal = 204;
constexpr Fpi kSavedValues = 321;
constexpr Fpi kReports = 352;
constexpr Fpi kCaptures = 353;
constexpr Fpi kPluginOptions = 530;
constexpr Fpi kDeviceToDevice = 600;

constexpr FpiRange kSlots{1000, 1000, 1999};
constexpr FpiRange kFakeNodes{2000, 2101, 2299};
// Erasing the base of one of the next three empties the parent of all its folders.
constexpr FpiRange kOptions{3000, 3001, 3999};
constexpr FpiRange kApplications{10000, 10001, 10099};
constexpr FpiRange kCustomApplications{10100, 10101, 10199};
constexpr FpiRange kGlobalApplications{10200, 10201, 10299};
constexpr FpiRange kIndirect{40000, 40000, 40999};

// For listings only.
constexpr Fpi kManifestsGroup = 0;
constexpr Fpi kLocalControlGroup = 0xFF00;
constexpr Fpi kEverythingGroup = 0xFFFF;

}  // namespace fpi

constexpr const char* kBootFlashDevice = "/dev/bootflash";
constexpr const char* kReleaseFolder = "/flash0/";
constexpr const char* kMetaFolder = "/flash0/META";
constexpr const char* kManifestFile = "/flash0/META/Ostrel.mf";
constexpr const char* kStartupConfigMonitor = "/flash0/startup_cfg.mon";
constexpr const char* kGlobalModelsFolder = "/flash0/dataModels/firmware/global";
constexpr const char* kFakeNodesFolder = "/flash0/dataModels/fakeNodes";
constexpr const char* kNodesFolder = "/flash0/nodes";
constexpr const char* kNodeDataSubFolder = "data/";

// Where the files of an identifier lie, if they are called FPI_index.ext. Null for any other.
[[nodiscard]] const char* namedFilesFolder(Fpi id);

// The same, if a host may also write and erase them.
[[nodiscard]] const char* writableNamedFilesFolder(Fpi id);

// The partition whose forward blocks an identifier stands for.
[[nodiscard]] std::optional<std::uint8_t> partitionOf(Fpi id);

// Whether a host writes the identifier's files as the forward blocks of an EEPROM partition.
[[nodiscard]] bool isEepromFile(Fpi id);

// Whether erasing the identifier's files takes them from the EEPROM, and whether it takes them from flash.
[[nodiscard]] bool isErasableFromEeprom(Fpi id);
[[nodiscard]] bool isErasableFromFlash(Fpi id);

// Whether a listing may be asked for the identifier alone.
[[nodiscard]] bool isListable(Fpi id);

// The names of the volumes, and the folders that follow from them.
struct Volumes {
    [[nodiscard]] std::string applications() const { return "/" + flash1 + "/appl"; }
    [[nodiscard]] std::string customization() const { return "/" + flash1 + "/customization"; }
    [[nodiscard]] std::string options() const { return customization() + "/options"; }
    [[nodiscard]] std::string customApplications() const { return customization() + "/appl"; }

    [[nodiscard]] std::string constructApplicationPath(Fpi id) const;
    // Index 0 gives the option's folder.
    [[nodiscard]] std::string constructOptionsCustomizationPath(Fpi id, std::uint8_t index,
                                                                const std::string& extension) const;

    std::string tmp = "tmp";
    // Empty on a node without one.
    std::string flash = "flash0";
    std::string flash1 = "flash1";
};

}  // namespace ds::storagehandler
