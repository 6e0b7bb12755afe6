#include "libzelt/boot/load_manifest.h"

#include "libzelt/boot/verify_manifest.h"
#include "libzelt/core/state.h"
#include "libzelt/stream/filereader.h"

namespace zelt {
namespace {

std::string component_directory(const std::string& manifest_path) {
    const std::size_t meta = manifest_path.find("/META/");
    return meta == std::string::npos ? manifest_path : manifest_path.substr(0, meta + 1);
}

bool allow_unsigned() {
    if (is_enforced()) {
        ZELT_NOTICE("Will not boot unsigned image");
    }
    return !is_enforced();
}

/// True when the release has been accepted. After false, `release` may still have been parsed.
bool accept_release(storage& store, const std::string& path, manifest& release) {
    std::string report;
    if (!require_file(path, "Manifest", report)) {
        return false;
    }
    release_files files;
    files.manifest = readfile(path);
    const std::string base(without_suffix(path, ".mf"));
    if (!require_file(base + ".crt", "Certificate", report) || !require_file(base + ".sig", "Signature", report)) {
        if (!allow_unsigned()) {
            return false;
        }
        ZELT_NOTICE("Unsigned image");
        release.load(files.manifest);
        return true;
    }
    files.signature = readfile(base + ".sig");
    files.certificate = readfile(base + ".crt");
    const std::string credentials_path = base + ".cpol";
    if (require_file(credentials_path, "Credentials", report)) {
        files.credentials = readfile(credentials_path);
    } else {
        ZELT_NOTICE("No '%s' present, cannot evaluate credentials", credentials_path.c_str());
        if (!allow_unsigned()) {
            return false;
        }
    }
    return authorize_boot(store, files, release);
}

bool boot_anyway(const manifest& release) {
    ZELT_NOTICE("Cannot verify manifest");
    if (release.components.empty() || is_enforced()) {
        return false;
    }
    ZELT_NOTICE("Booting anyway");
    return true;
}

}  // namespace

bool load_manifest(storage& store, const char* path, void** entry, bitstream_callback configure) {
    ZELT_DETAIL("Load manifest '%s'", path);
    *entry = nullptr;
    manifest release;
    if (!accept_release(store, path, release) && !boot_anyway(release)) {
        return false;
    }
    void* last_binary = nullptr;
    for (const component_type type : {component_type::bin, component_type::bit}) {
        for (const manifest::component& component : release.components) {
            if (component.type != type) {
                continue;
            }
            stream::filereader source(component_directory(path) + component.name);
            if (!load_stream(store, source, release, component, &last_binary, configure)) {
                return false;
            }
        }
    }
    *entry = last_binary;
    return true;
}

bool load_stream(storage& store, streamer& source, const manifest& release, const manifest::component& component,
                 void** entry, bitstream_callback configure) {
    component_stream chain(store, source, source.size(), release, component);
    chain.load();
    if (const std::optional<std::string> mismatch = chain.stored_hash_mismatch()) {
        ZELT_NOTICE("%s", mismatch->c_str());
        return false;
    }
    if (!chain.deliver(entry, configure)) {
        return false;
    }
    ZELT_DETAIL("Loaded stream successfully");
    return true;
}

}  // namespace zelt
