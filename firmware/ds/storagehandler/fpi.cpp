#include "ds/storagehandler/fpi.h"

#include <algorithm>
#include <array>

#include "cal/eeprom/eeprom_interface.h"

namespace ds::storagehandler {
namespace {

enum class Erased : std::uint8_t { Never, FromFlash, FromEeprom };

// What a host may do with each identifier that stands alone. Ranges are described by their `FpiRange`.
struct FpiRow {
    Fpi id;
    std::optional<std::uint8_t> partition;  // of the forward blocks that it stands for
    bool eepromFile;                        // written by a host, as blocks of that partition
    Erased erased;
    bool listable;
};

constexpr std::array kFpis{
    FpiRow{fpi::kFirmware, {}, false, Erased::FromFlash, true},
    FpiRow{fpi::kReleaseModels, {}, false, Erased::FromFlash, false},
    FpiRow{fpi::kDynamicManifest, {}, false, Erased::Never, true},
    FpiRow{fpi::kGlobalEeprom, cal::kGlobalPartition, true, Erased::FromEeprom, true},
    FpiRow{fpi::kGlobalModels, {}, false, Erased::FromFlash, true},
    FpiRow{fpi::kNodeData, {}, false, Erased::FromFlash, true},
    FpiRow{fpi::kDebugSignals, {}, false, Erased::Never, true},
    FpiRow{fpi::kLocalEeprom, cal::kLocalPartition, true, Erased::FromEeprom, true},
    FpiRow{fpi::kOperatingData, {}, false, Erased::FromEeprom, true},
    FpiRow{fpi::kJournal, cal::kJournalPartition, false, Erased::Never, true},
    FpiRow{fpi::kSavedValues, {}, false, Erased::FromFlash, false},
    FpiRow{fpi::kCaptures, {}, false, Erased::Never, true},
    FpiRow{fpi::kPluginOptions, {}, false, Erased::FromFlash, true},
    FpiRow{fpi::kDeviceToDevice, {}, false, Erased::FromFlash, true},
    FpiRow{fpi::kIndirect.first, {}, false, Erased::Never, true},
};

// A row of nothing for an identifier that is not in the table.
FpiRow rowOf(Fpi id) {
    const auto* row = std::find_if(kFpis.begin(), kFpis.end(), [id](const FpiRow& each) { return each.id == id; });
    return row != kFpis.end() ? *row : FpiRow{id, {}, false, Erased::Never, false};
}

bool containsWithBase(const FpiRange& range, Fpi id) {
    return id == range.base || range.contains(id);
}

}  // namespace

const char* writableNamedFilesFolder(Fpi id) {
    switch (id) {
        case fpi::kFirmware: return "/flash0/dataModels/firmware";
        case fpi::kReleaseModels: return "/flash0/dataModels/release";
        case fpi::kPluginOptions: return "/flash1/pluginOptions/BasicIO/standard";
        case fpi::kDeviceToDevice: return "/flash0/dataModels/firmware/feature/d2d";
        default: return nullptr;
    }
}

const char* namedFilesFolder(Fpi id) {
    switch (id) {
        case fpi::kDebugSignals: return "/tmp/debugSignals";
        case fpi::kReports: return "/tmp/fieldbus/report";
        default: return writableNamedFilesFolder(id);
    }
}

std::optional<std::uint8_t> partitionOf(Fpi id) {
    return rowOf(id).partition;
}

bool isEepromFile(Fpi id) {
    return rowOf(id).eepromFile;
}

bool isErasableFromEeprom(Fpi id) {
    return rowOf(id).erased == Erased::FromEeprom;
}

bool isErasableFromFlash(Fpi id) {
    return rowOf(id).erased == Erased::FromFlash || fpi::kSlots.contains(id) || fpi::kFakeNodes.contains(id) ||
           containsWithBase(fpi::kOptions, id) || containsWithBase(fpi::kApplications, id) ||
           containsWithBase(fpi::kCustomApplications, id);
}

bool isListable(Fpi id) {
    return rowOf(id).listable || fpi::kGlobalApplications.contains(id);
}

std::string Volumes::constructApplicationPath(Fpi id) const {
    if (fpi::kCustomApplications.contains(id)) {
        return fpi::kCustomApplications.folderIn(customApplications(), id);
    }
    if (fpi::kGlobalApplications.contains(id)) {
        return fpi::kGlobalApplications.folderIn(applications(), id) + "/global";
    }
    return fpi::kApplications.folderIn(applications(), id);
}

std::string Volumes::constructOptionsCustomizationPath(Fpi id, std::uint8_t index, const std::string& extension) const {
    std::string path = fpi::kOptions.folderIn(options(), id);
    if (index != 0) {
        path += "/" + std::to_string(index) + (extension.empty() ? "" : "." + extension);
    }
    return path;
}

}  // namespace ds::storagehandler
