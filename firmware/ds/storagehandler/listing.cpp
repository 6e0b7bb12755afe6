#include "ds/storagehandler/listing.h"

#include <algorithm>

#include "ds/storagehandler/catalogue.h"

namespace ds::storagehandler {
namespace {

using namespace fpi;

constexpr std::size_t kEntriesInAnswer = 31;
constexpr const char* kOptionDiscoveryService = "OptionDiscoveryService_sh";

// Empty for an identifier that cannot be listed.
std::vector<Fpi> identifiersFor(const Stores& stores, const std::string& serviceName, Fpi asked) {
    switch (asked) {
        case kManifestsGroup:
            return {kDynamicManifest, kGlobalEeprom, kGlobalApplications.first, kIndirect.first, kGlobalModels};
        case kLocalControlGroup:
            stores.log.makeLine2() << "Listing for local control. Do not read global flash";
            if (serviceName == kOptionDiscoveryService) {
                return {kDynamicManifest, kGlobalEeprom, kIndirect.first, kPluginOptions};
            }
            return {kDynamicManifest, kGlobalEeprom, kIndirect.first};
        case kEverythingGroup:
            return {kDynamicManifest, kGlobalEeprom, kGlobalModels, kGlobalApplications.first,
                    kIndirect.first,  kLocalEeprom,  kJournal};
        default:
            if (isListable(asked)) {
                return {asked};
            }
            return {};
    }
}

bool passesFilter(const Stores& stores, const Request& request, const ListingEntry& entry) {
    const bool anyIndex = request.fileIndex == 0;
    const bool anyExtension = request.fileHeader.extension == 0;
    const bool kept = (anyIndex || entry.fileIndex == request.fileIndex) &&
                      (anyExtension || entry.header.extension == request.fileHeader.extension);
    const auto text = [](bool value) { return value ? "true" : "false"; };
    stores.log.makeLine1() << "indexAll: " << text(anyIndex) << ", noExtension: " << text(anyExtension) << ", add? "
                           << text(kept);
    return kept;
}

ReturnCode fillPage(const Stores& stores, const std::vector<Fpi>& identifiers, const Request& request, Listing& page) {
    const Catalogue catalogue(stores);
    StoredFiles files;
    for (const Fpi id : identifiers) {
        for (StoredFile& file : catalogue.getFilesInFPI(id)) {
            if (passesFilter(stores, request, file.entry)) {
                files.push_back(std::move(file));
            }
        }
    }
    if (request.listingOffset > files.size()) {
        return RC_ERROR_INVALID_LISTING_OFFSET;
    }
    const std::span rest = std::span(files).subspan(request.listingOffset);
    stores.log.makeLine1() << "Number of files: " << rest.size();
    for (StoredFile& file : rest.first(std::min(rest.size(), kEntriesInAnswer))) {
        catalogue.measure(file);
        page.push_back(file.entry);
    }
    return page.size() == rest.size() ? RC_OK_ALL_LISTS : RC_OK_NOT_ALL_LISTS;
}

}  // namespace

Response list(const Stores& stores, const std::string& serviceName, const Request& request) {
    stores.log.makeLine2() << "Listing";
    Response response(LIST_RESPONSE, RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
    response.fpi = request.fpi;
    response.fileIndex = request.fileIndex;
    response.fileHeader.extension = request.fileHeader.extension;
    try {
        if (const auto identifiers = identifiersFor(stores, serviceName, request.fpi); !identifiers.empty()) {
            response.returnCode = fillPage(stores, identifiers, request, response.listing);
        }
    } catch (const std::exception& error) {
        stores.log.makeLine5() << "Error fetching files for listing.";
        response.returnCode = stores.refuse(RC_ERROR_FILE_API_FAILED, error.what());
        response.listing.clear();
    }
    return response;
}

}  // namespace ds::storagehandler
