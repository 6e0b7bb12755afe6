// Reads one file for a host: open, the chunks in order, close. After any error the caller must `abandon` the file.
#pragma once

#include "ds/storagehandler/catalogue.h"

namespace ds::storagehandler {

// Gives the callback that was registered for a report, or an empty one.
using ReportLookup = std::function<ReportCallback(std::uint8_t index)>;

class FileReader {
public:
    FileReader(const Stores& stores, ReportLookup reports)
        : mStores(stores), mCatalogue(stores), mReports(std::move(reports)) {}
    ~FileReader() { abandon(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Throws when a report cannot be generated.
    [[nodiscard]] Response openFileForRead(const Request& request);
    [[nodiscard]] Response read(const Request& request);
    [[nodiscard]] Response closeFileForRead(const Request& request);

    void abandon();

private:
    ReturnCode open(const Request& request);
    ReturnCode openFlashFile();
    ReturnCode computeMissingEepromCrc();
    bool generateReport(std::uint8_t index) const;
    ReturnCode readChunk(const Request& request, cc::Bytes& chunk);
    ReturnCode close(const Request& request);
    int releaseFile();

    const Stores& mStores;
    Catalogue mCatalogue;
    ReportLookup mReports;
    StoredFile mSource;
    file_FS* mFile = nullptr;
    std::uint32_t mPosition = 0;
};

}  // namespace ds::storagehandler
