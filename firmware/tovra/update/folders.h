// The folder operations with which the flash is made ready for an update.
#pragma once

#include <cstdint>
#include <string>

namespace tovra {

// Creates a directory and its missing parents. Raises std::runtime_error on failure.
void CalMkdirRecursive(const std::string& path, std::uint16_t mode);

// Empties a folder, which keeps its mode. Anything but a folder is left alone. A failure to remove is logged.
void CleanFolderContents(const std::string& path);

// Removes a file and commits. Anything but a file is left alone. A failure is logged.
void RemoveFile(const std::string& path);

// Removes what stands there, a file or a folder with all that it holds, and commits. A failure is logged.
void RemoveWhateverIsAt(const std::string& path);

// Removes the firmware and bitstream files from the root of flash0. Raises std::runtime_error on failure.
void removeImageFiles();

}  // namespace tovra
