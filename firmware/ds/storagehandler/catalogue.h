// Finds the files that an identifier stands for. Listing and reading share it, so an index means the same to both.
#pragma once

#include <vector>

#include "ds/storagehandler/messages.h"
#include "ds/storagehandler/stores.h"

namespace ds::storagehandler {

struct StoredFile {
    // Of a file on a volume, the CRC and the size are known only after `Catalogue::measure`.
    ListingEntry entry;
    FileLocation location;
};

using StoredFiles = std::vector<StoredFile>;

class Catalogue {
public:
    explicit Catalogue(const Stores& stores) : mStores(stores) {}

    // Every indirect identifier gives all indirect files. A file whose name breaks the rule of its folder is left out.
    [[nodiscard]] StoredFiles getFilesInFPI(Fpi id) const;

    // The one file that can be read or erased under that name.
    [[nodiscard]] std::optional<StoredFile> find(Fpi id, std::uint8_t index) const;

    // Reads a file on a volume for its CRC and size. Throws std::ios_base::failure when it cannot be read.
    void measure(StoredFile& file) const;

private:
    StoredFiles namedFiles(const std::string& folder) const;
    StoredFiles numberedFiles(const std::string& path, Fpi id, const std::string& subPath = {}) const;
    StoredFiles indirectFiles() const;
    StoredFiles eepromFiles(Fpi id, cal::IPartition& partition) const;
    std::optional<StoredFile> operatingData() const;
    std::string globalModelsFolder() const;

    const Stores& mStores;
};

}  // namespace ds::storagehandler
