// The names of stored files: FPI_index.ext, or what the release's manifest calls its images.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "ds/storagehandler/fpi.h"
#include "libzelt/boot/manifest.h"

namespace ds::storagehandler {

using Extensions = std::span<const std::string_view>;

constexpr std::array<std::string_view, 3> kFirmwareExtensions{"bin", "lbin", "cbin"};
constexpr std::array<std::string_view, 3> kBitstreamExtensions{"tbit", "lbit", "cbit"};
constexpr std::array<std::string_view, 4> kManifestExtensions{"mf", "sig", "crt", "cpol"};
constexpr std::array<std::string_view, 6> kDataModelExtensions{"json", "tbdm", "lson", "lbdm", "cson", "cbdm"};

[[nodiscard]] bool isOneOf(std::string_view extension, Extensions extensions);

// Printable ASCII that cannot change the meaning of a path.
[[nodiscard]] bool isHarmlessExtension(std::string_view extension);

// "98_3"
[[nodiscard]] std::string stemFor(Fpi id, std::uint8_t index);

// What comes before and after the last dot of a name. Without one, all of it is the stem.
[[nodiscard]] std::string stemOf(const std::string& name);
[[nodiscard]] std::string extensionOf(const std::string& name);

// Throws std::ios_base::failure for a name that is not FPI_index.ext with an index from 1 to 255.
void findFpiAndIndex(const std::string& name, Fpi& id, std::uint8_t& index);

// The paths of the firmware and bitstream components of the manifest on flash that lie in a sub-folder of the
// release's folder. Empty when there is no readable manifest.
[[nodiscard]] std::vector<std::string> imagesInSubFolders();

// The path of the first component of that type whose name ends in one of the extensions; empty when there is none.
// Throws for a manifest that cannot be read, and for a name that could lead out of the release's folder.
[[nodiscard]] std::string getXFromSecutityManifest(Extensions extensions, const std::string& manifestPath,
                                                   zelt::component_type type);

}  // namespace ds::storagehandler
