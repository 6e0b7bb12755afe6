// Writes one file for a host: open, the chunks in order, close. After any error the caller must `abandon` the file.
#pragma once

#include "ds/storagehandler/write_targets.h"

namespace ds::storagehandler {

class FileWriter {
public:
    explicit FileWriter(const Stores& stores) : mStores(stores), mTargets(stores) {}
    ~FileWriter() { abandon(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    [[nodiscard]] Response openFileForWrite(const Request& request);
    [[nodiscard]] Response write(const Request& request);
    // Throws for a release manifest that does not name a firmware and a bitstream. That file stays.
    [[nodiscard]] Response closeFileForWrite(const Request& request);

    // Closes and removes an unfinished file, so that it can be written again. One in the EEPROM is no block yet, and
    // the boot flash stays as far as it was written.
    void abandon();

private:
    ReturnCode open(const Request& request);
    ReturnCode openFlashFileForWriting();
    ReturnCode openBootFlash();
    ReturnCode writeChunk(const Request& request);
    ReturnCode close(const Request& request);
    ReturnCode closeFlashFile();
    ReturnCode closeEepromFile();
    int releaseFile();
    void removePartialFile();

    const Stores& mStores;
    WriteTargets mTargets;
    FileLocation mTarget;
    FileHeader mHeader;
    file_FS* mFile = nullptr;
    std::uint32_t mWrittenLength = 0;
};

}  // namespace ds::storagehandler
