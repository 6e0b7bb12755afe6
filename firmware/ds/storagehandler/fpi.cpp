#include "ds/storagehandler/fpi.h"

#include "cal/storage/storage_interface.h"

namespace ds::storagehandler {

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
    switch (id) {
        case fpi::kLocalEeprom: return cal::kLocalPartition;
        case fpi::kGlobalEeprom: return cal::kGlobalPartition;
        case fpi::kJournal: return cal::kJournalPartition;
        default: return std::nullopt;
    }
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
