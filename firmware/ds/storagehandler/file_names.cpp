#include "ds/storagehandler/file_names.h"

#include <algorithm>
#include <charconv>
#include <ios>

#include "cc/text.h"
#include "libzelt/core/file.h"

namespace ds::storagehandler {
namespace {

bool isNumeric(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// False when it does not fit.
template <typename Number>
bool parseDigits(std::string_view digits, Number& number) {
    number = 0;
    return digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc();
}

void requireOfName(bool condition, const char* complaint) {
    if (!condition) {
        throw std::ios_base::failure(complaint);
    }
}

bool endsAtFirst(const std::string& name, const std::string& ending) {
    return name.ends_with(ending) && name.find(ending) == name.size() - ending.size();
}

}  // namespace

bool isOneOf(std::string_view extension, Extensions extensions) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

bool isHarmlessExtension(std::string_view extension) {
    return std::all_of(extension.begin(), extension.end(),
                       [](char c) { return c >= ' ' && c <= '~' && c != '/' && c != '\\' && c != '.'; });
}

std::string stemFor(Fpi id, std::uint8_t index) {
    return std::to_string(id) + "_" + std::to_string(index);
}

std::string stemOf(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

void findFpiAndIndex(const std::string& name, Fpi& id, std::uint8_t& index) {
    const std::string stem = stemOf(name);
    const std::size_t separator = stem.rfind('_');
    requireOfName(separator != std::string::npos, "File name does not follow SH naming convention i.e. FPI_FI.ext!");
    const std::string idText = stem.substr(0, separator);
    const std::string indexText = stem.substr(separator + 1);
    requireOfName(isNumeric(idText) && parseDigits(idText, id), "File path identifier is not numeric!");
    requireOfName(isNumeric(indexText), "File index is not numeric!");
    requireOfName(parseDigits(indexText, index) && index != 0, "File index is out of permitted range!");
}

std::vector<std::string> imagesInSubFolders() {
    zelt::manifest manifest;
    try {
        manifest.load(zelt::readfile(kManifestFile));
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> paths;
    for (const auto& component : manifest.components) {
        const std::string extension = extensionOf(component.name);
        if (component.name.find('/') != std::string::npos &&
            (isOneOf(extension, kFirmwareExtensions) || isOneOf(extension, kBitstreamExtensions))) {
            paths.push_back(kReleaseFolder + component.name);
        }
    }
    return paths;
}

std::string getXFromSecutityManifest(Extensions extensions, const std::string& manifestPath,
                                     zelt::component_type type) {
    zelt::manifest manifest;
    manifest.load(zelt::readfile(manifestPath));
    for (const auto& component : manifest.components) {
        const auto ends = [&](std::string_view extension) {
            return endsAtFirst(component.name, "." + std::string(extension));
        };
        if (component.type != type || std::none_of(extensions.begin(), extensions.end(), ends)) {
            continue;
        }
        // Nobody has verified this manifest. Its reader has refused ".." already.
        if (component.name.find('\\') != std::string::npos) {
            throw std::runtime_error("invalid component name '" + cc::peerText(component.name) + "'");
        }
        return kReleaseFolder + component.name;
    }
    return {};
}

}  // namespace ds::storagehandler
