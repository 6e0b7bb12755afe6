#include "ds/storagehandler/catalogue.h"

#include <algorithm>
#include <ios>
#include <limits>
#include <set>

#include <gsl/util>

#include "cc/crc.h"
#include "cc/text.h"
#include "ds/storagehandler/file_names.h"
#include "ds/util/io/directory.h"
#include "ds/util/io/path.h"

namespace ds::storagehandler {
namespace {

using util::io::Directory;

constexpr const char* kDynamicManifestFile = "/tmp/dataModels/dynamic/dynamicManifest.lson";
constexpr const char* kFallbackGlobalModelsFolder = "/tmp/dataModels/global";
constexpr const char* kCapturesFolder = "/tmp/datalogging/user/captures";
constexpr std::size_t kMaxIndex = std::numeric_limits<std::uint8_t>::max();
constexpr std::size_t kMeasuringBufferSize = 4096;

template <typename T>
void append(std::vector<T>& all, const std::vector<T>& more) {
    all.insert(all.end(), more.begin(), more.end());
}

// `base` has no final slash, so the matches lie at least one folder below it. A match is not entered. The folders
// wait on a list of the heap's, not on the stack, so a tree of any depth costs the worker's stack nothing more; the
// matches come in the order of a walk that enters each folder where it is listed.
std::vector<std::string> findSubPaths(const std::string& base, const std::string& subPath) {
    struct Waiting {
        std::string folder;
        std::string match;  // What the folder is called if it is one of those sought.
    };
    std::vector<std::string> found;
    std::vector<Waiting> waiting;
    const auto enter = [&](const std::string& parent) {
        const std::vector<std::string> folders = Directory::GetDirectories(parent);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            waiting.push_back({*folder, parent + subPath});
        }
    };
    enter(base);
    while (!waiting.empty()) {
        const Waiting next = std::move(waiting.back());
        waiting.pop_back();
        if (next.folder == next.match) {
            found.push_back(next.folder);
        } else {
            enter(next.folder);
        }
    }
    return found;
}

StoredFile onVolume(Fpi id, std::uint8_t index, const std::string& path) {
    return {{id, 0, index, {.extension = cal::blockTag(extensionOf(util::io::leafName(path)))}}, {.path = path}};
}

StoredFile inEeprom(Fpi id, std::size_t index, const cal::BlockHeader& header, const FileLocation& location) {
    return {{id, 0, static_cast<std::uint8_t>(index), {header.tag, header.crc, header.size}}, location};
}

}  // namespace

StoredFiles Catalogue::getFilesInFPI(Fpi id) const {
    if (const char* folder = namedFilesFolder(id)) {
        return namedFiles(folder);
    }
    if (const auto index = partitionOf(id)) {
        cal::IPartition* partition = mStores.partition(*index);
        return partition != nullptr ? eepromFiles(id, *partition) : StoredFiles();
    }
    if (fpi::kGlobalApplications.contains(id)) {
        return numberedFiles(mStores.volumes.constructApplicationPath(id), id);
    }
    if (fpi::kIndirect.contains(id)) {
        return indirectFiles();
    }
    switch (id) {
        case fpi::kDynamicManifest: return numberedFiles(kDynamicManifestFile, id);
        case fpi::kGlobalModels: return numberedFiles(globalModelsFolder(), id);
        case fpi::kNodeData: return numberedFiles(kNodesFolder, id, kNodeDataSubFolder);
        case fpi::kCaptures: return numberedFiles(kCapturesFolder, id);
        case fpi::kOperatingData:
            if (const auto file = operatingData(); file && file->entry.header.size != 0) {
                return {*file};
            }
            return {};
        default: return {};
    }
}

std::optional<StoredFile> Catalogue::find(Fpi id, std::uint8_t index) const {
    if (id == fpi::kJournal) {
        return std::nullopt;
    }
    if (id == fpi::kOperatingData) {
        return index <= 1 ? operatingData() : std::nullopt;
    }
    for (const StoredFile& file : getFilesInFPI(id)) {
        if (file.entry.fpi == id && (file.entry.fileIndex == index || id == fpi::kDynamicManifest)) {
            return file;
        }
    }
    return std::nullopt;
}

void Catalogue::measure(StoredFile& file) const {
    if (file.location.inEeprom()) {
        return;
    }
    const std::string& path = file.location.path;
    FileHeader& header = file.entry.header;
    file_FS* handle = mStores.files.getFileSize(path.c_str(), &header.size) == 0
                          ? mStores.files.openFile(path.c_str(), "rb")
                          : nullptr;
    if (handle == nullptr) {
        throw std::ios_base::failure("File error \"" + path + "\"");
    }
    const auto closer = gsl::finally([&] { mStores.files.closeFile(handle); });
    cc::Crc32 crc;
    cc::Bytes buffer;
    for (std::size_t left = header.size; left != 0; left -= buffer.size()) {
        buffer.resize(std::min(left, kMeasuringBufferSize));
        if (mStores.files.read(buffer.data(), 1, buffer.size(), handle) != buffer.size()) {
            throw std::ios_base::failure("could not read all data \"" + path + "\"");
        }
        crc.update(buffer);
    }
    header.crc = crc.value();
}

StoredFiles Catalogue::namedFiles(const std::string& folder) const {
    StoredFiles files;
    for (const std::string& path : Directory::GetFiles(folder)) {
        try {
            const std::string name = util::io::leafName(path);
            Fpi id = 0;
            std::uint8_t index = 0;
            findFpiAndIndex(name, id, index);
            if (stemOf(name) == name) {
                throw std::ios_base::failure("File name does not contain extension!");
            }
            files.push_back(onVolume(id, index, path));
        } catch (const std::ios_base::failure& error) {
            // A release that came over Ethernet leaves such names. They must not hide the others.
            mStores.log.makeLine1() << "Skipping " << cc::peerText(path) << ": " << error.what();
        }
    }
    return files;
}

StoredFiles Catalogue::numberedFiles(const std::string& path, Fpi id, const std::string& subPath) const {
    std::vector<std::string> paths;
    if (mStores.fileSystem.IsFile(path)) {
        paths = {path};
    } else if (mStores.fileSystem.IsDirectory(path)) {
        for (const std::string& folder : subPath.empty() ? std::vector{path} : findSubPaths(path, subPath)) {
            append(paths, Directory::GetFiles(folder));
        }
    } else {
        mStores.log.makeLine1() << cc::peerText(path) << " does not exist";
    }
    StoredFiles files;
    for (std::size_t i = 0; i < std::min(paths.size(), kMaxIndex); ++i) {
        files.push_back(onVolume(id, static_cast<std::uint8_t>(i + 1), paths[i]));
    }
    return files;
}

StoredFiles Catalogue::indirectFiles() const {
    StoredFiles files;
    for (const std::string& volume : {mStores.volumes.tmp, mStores.volumes.flash}) {
        // One file on the temporary volume hides every file of its identifier on flash.
        std::set<Fpi> hidden;
        for (const StoredFile& file : files) {
            hidden.insert(file.entry.fpi);
        }
        for (const std::string& folder : findSubPaths("/" + volume + "/nodes", "indirect/")) {
            StoredFiles more = namedFiles(folder);
            std::erase_if(more, [&](const StoredFile& file) { return hidden.contains(file.entry.fpi); });
            append(files, more);
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
        return std::tie(a.entry.fpi, a.entry.fileIndex) < std::tie(b.entry.fpi, b.entry.fileIndex);
    });
    return files;
}

StoredFiles Catalogue::eepromFiles(Fpi id, cal::IPartition& partition) const {
    const std::size_t count = partition.initBlocks();
    mStores.log.makeLine1() << "Blocks Count: " << count;
    StoredFiles files;
    for (std::size_t i = 0; i < std::min(count, kMaxIndex); ++i) {
        const cal::IBlock& block = *partition.blocks()[i];
        files.push_back(inEeprom(id, i + 1, block.header(), {.partition = &partition, .blockOffset = block.offset()}));
    }
    return files;
}

std::optional<StoredFile> Catalogue::operatingData() const {
    cal::IPartition* partition = mStores.partition(cal::kGlobalPartition);
    if (partition == nullptr) {
        return std::nullopt;
    }
    partition->initBlocks();
    if (partition->reverseBlocks().empty()) {
        return std::nullopt;
    }
    const cal::IReverseBlock& main = *partition->reverseBlocks().front();
    const std::uint32_t dataOffset = main.endOffset() - cal::BlockHeader::kSize - main.header().size;
    return inEeprom(fpi::kOperatingData, 1, main.header(),
                    {.partition = partition, .blockOffset = dataOffset - cal::BlockHeader::kSize});
}

std::string Catalogue::globalModelsFolder() const {
    if (mStores.files.dirExists(kGlobalModelsFolder) || !mStores.files.dirExists(kFallbackGlobalModelsFolder)) {
        return kGlobalModelsFolder;
    }
    mStores.log.makeLine1() << "Using fallback path: " << kFallbackGlobalModelsFolder;
    return kFallbackGlobalModelsFolder;
}

}  // namespace ds::storagehandler
