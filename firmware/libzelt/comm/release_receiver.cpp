/*
 * Sorts the files that arrive on a connection by their paths: a manifest, the companions that
 * share its stem, and components. The manifest has to come first, since the other two are
 * recognised by it. The first component triggers the authorization, which uses the companions
 * received up to then and is not repeated until another manifest arrives. Components are then
 * loaded, checked against the manifest and delivered one by one. `m_loaded` holds pointers into
 * `m_manifest`, and both the entry address and the completeness check at the end are worked out
 * from the two together.
 */
#include "libzelt/comm/release_receiver.h"

#include <algorithm>
#include <array>

#include "libzelt/comm/tls_stream.h"
#include "libzelt/core/error.h"
#include "libzelt/core/file.h"
#include "libzelt/core/state.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

constexpr std::string_view manifest_suffix = ".mf";

struct companion {
    const char* suffix;
    bytes release_files::*kept_as;  ///< Null for a file that is read and dropped.
};

// The key is listed although nothing keeps it: its bytes have to be taken off the connection, or
// they would be read as the next command.
constexpr std::array<companion, 4> companions{{{".crt", &release_files::certificate},
                                               {".sig", &release_files::signature},
                                               {".cpol", &release_files::credentials},
                                               {".key", nullptr}}};

// The loaded bytes are never logged: they may have been encrypted for a reason.
void check_loaded_bytes(const std::string& path, const manifest::component& component, byte_view loaded) {
    ZELT_DETAIL("Compute hash from 0x%08lx(%u)", static_cast<unsigned long>(component.address), length_of(loaded));
    const std::string computed = manifest::compute_hash(loaded);
    // Compares the bytes as they lie in memory, after unpacking, with the manifest's `phash`.
    if (computed != component.phash) {
        ZELT_DETAIL("Decompression broken (COMP:%s\n != REF:%s)", computed.c_str(), component.phash.c_str());
        ZELT_RAISE("Load of '%s' failed, hash mismatch", path.c_str());
    }
    ZELT_DETAIL("Decompression verified (%s)", computed.c_str());
}

}  // namespace

// Also used for commands, whose length comes from the peer too. A size of 0 gives empty bytes.
bytes receive_whole(framed_connection& connection, std::uint32_t size) {
    if (size > max_whole_file_size) {
        ZELT_RAISE("peer announces %u bytes, the limit is %u", static_cast<unsigned>(size),
                   static_cast<unsigned>(max_whole_file_size));
    }
    bytes data(size);
    connection.receive_data(data, size);
    return data;
}

release_receiver::result release_receiver::receive(const std::string& path, std::uint32_t size) {
    ZELT_DETAIL("Receiving file '%s'...", path.c_str());
    if (path.find("/META/") != std::string::npos && path.ends_with(manifest_suffix)) {
        receive_manifest(path, size);
        return result::kept;
    }
    // The file's bytes are left unread here, so the caller cannot go on with this connection.
    if (!m_manifest) {
        return result::no_manifest;
    }
    if (receive_companion(path, size)) {
        return result::kept;
    }
    // Has to stay ahead of load_component, which writes to memory and configures the logic.
    if (!m_verified) {
        authorize();
    }
    load_component(path, size);
    return result::loaded;
}

void release_receiver::receive_manifest(const std::string& path, std::uint32_t size) {
    const std::string name(base_name(path));
    ZELT_DETAIL("Manifest '%s'...", name.c_str());
    // What has been loaded stays in memory and in the logic, and would start with the other release.
    if (is_enforced() && !m_loaded.empty()) {
        ZELT_RAISE("Components of '%s' have been loaded, '%s' cannot follow", m_manifest->name.c_str(), name.c_str());
    }
    m_verified = false;
    // Must happen before the manifest is replaced below, as the set points at the old one's
    // components.
    m_loaded.clear();
    m_files.manifest = receive_whole(m_connection, size);
    ZELT_DETAIL("Got %u bytes, excpected %u", length_of(m_files.manifest), static_cast<unsigned>(size));

    m_manifest.emplace("").load(m_files.manifest);
    m_manifest->name = name;
    // For "/META/app.mf" the stem is "/META/app", so "/META/app.crt" is then taken as the
    // certificate.
    m_stem = without_suffix(path, manifest_suffix);
    ZELT_DETAIL("%s", m_manifest->version.c_str());
}

bool release_receiver::receive_companion(const std::string& path, std::uint32_t size) {
    const auto* const found = std::find_if(companions.begin(), companions.end(),
                                           [&](const companion& file) { return path == m_stem + file.suffix; });
    if (found == companions.end()) {
        return false;
    }
    bytes data = receive_whole(m_connection, size);
    if (found->kept_as != nullptr) {
        // A companion that is sent twice replaces the earlier one.
        m_files.*found->kept_as = std::move(data);
    }
    return true;
}

// Checks the same bytes that `m_manifest` was parsed from. The second parse goes to a local that
// is dropped, so `m_manifest` keeps its name and the addresses of its components.
void release_receiver::authorize() {
    manifest parsed_again;
    if (!authorize_boot(m_store, m_files, parsed_again)) {
        if (is_enforced()) {
            ZELT_RAISE("Manifest fails verification, do not allow remote booting!");
        }
        ZELT_NOTICE("Manifest fails verification, but allow booting anyway.");
    }
    // Means that the question has been settled, not that the release is genuine: outside the
    // enforced mode it is also set after a failure.
    m_verified = true;
}

const manifest::component& release_receiver::find_component(const std::string& path) const {
    // Drops the leading slash, so "/app.bin" is looked up as "app.bin". The test for an empty path
    // keeps substr from throwing.
    const std::string name = path.substr(path.empty() ? 0 : 1);
    const auto found = std::find_if(m_manifest->components.begin(), m_manifest->components.end(),
                                    [&](const manifest::component& component) { return component.name == name; });
    if (found == m_manifest->components.end()) {
        ZELT_RAISE("Manifest '%s' does not contain file '%s'", m_manifest->name.c_str(), name.c_str());
    }
    ZELT_DETAIL("Found '%s'", name.c_str());
    // Refers into `m_manifest`. load_component stores this address, so the component list must not
    // change while the manifest is in use.
    return *found;
}

void release_receiver::load_component(const std::string& path, std::uint32_t size) {
    const manifest::component& component = find_component(path);
    if (component.type != component_type::bin && component.type != component_type::bit) {
        ZELT_RAISE("Only flat binaries and bitstreams supported in network boot");
    }

    stream::tls source(&m_connection, size);
    component_stream chain(m_store, source, size, *m_manifest, component);
    // Both hash checks precede the delivery, so a bitstream that fails either does not reach the
    // configuration callback.
    check_loaded_bytes(path, component, chain.load());
    if (const std::optional<std::string> mismatch = chain.stored_hash_mismatch()) {
        ZELT_RAISE("%s", mismatch->c_str());
    }
    ZELT_DETAIL("Loaded file '%s' successfully\n", path.c_str());
    if (!chain.deliver(nullptr, m_configure)) {
        ZELT_RAISE("Load of '%s' failed, the programmable logic was not configured", path.c_str());
    }
    // Comes last, so that a component that failed on the way counts as not loaded. Sending one
    // twice leaves a single entry.
    m_loaded.insert(&component);
}

// If the manifest lists a.bin, b.bit and c.bin, and the server sends c.bin before a.bin, the
// answer is still the address of c.bin. If c.bin was not loaded, it is that of a.bin.
void* release_receiver::entry() const {
    void* last = nullptr;
    if (m_manifest) {
        for (const manifest::component& component : m_manifest->components) {
            if (component.type == component_type::bin && m_loaded.contains(&component)) {
                last = reinterpret_cast<void*>(static_cast<std::uintptr_t>(component.address));
            }
        }
    }
    return last;
}

void release_receiver::finish() const {
    // Without a manifest nothing can be missing; serve_quit then refuses the release for its null
    // entry.
    if (!is_enforced() || !m_manifest) {
        return;
    }
    for (const manifest::component& component : m_manifest->components) {
        // Components of other types cannot be loaded over the network, so their absence is no gap.
        const bool loadable = component.type == component_type::bin || component.type == component_type::bit;
        if (loadable && !m_loaded.contains(&component)) {
            ZELT_RAISE("Release '%s' is incomplete: '%s' was not sent", m_manifest->name.c_str(),
                       component.name.c_str());
        }
    }
}

}  // namespace zelt
