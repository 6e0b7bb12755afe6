// Takes the files of a release off a connection: it keeps those that describe the release, and loads each component
// while it arrives, once the description has been verified.
//
// The server chooses what it sends. In the enforced mode the board starts only a signed release as a whole: every
// flat binary and bitstream that its manifest names, and nothing of another release.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "libzelt/boot/component_stream.h"
#include "libzelt/boot/verify_manifest.h"
#include "libzelt/comm/framed_connection.h"

namespace zelt {

/// The next `size` bytes. Raises, before anything is allocated, for more than a file that is read whole may have.
[[nodiscard]] bytes receive_whole(framed_connection& connection, std::uint32_t size);

class release_receiver {
public:
    enum class result { kept, loaded, no_manifest };

    release_receiver(storage& store, framed_connection& connection, bitstream_callback configure)
        : m_store(store), m_connection(connection), m_configure(configure) {}

    /// The file's bytes are next on the connection. Raises when it is refused; the connection is then out of step.
    [[nodiscard]] result receive(const std::string& path, std::uint32_t size);

    /// At the end of the exchange. In the enforced mode it raises when a component that the manifest names to be
    /// loaded has not been.
    void finish() const;

    /// The address of the flat binary that comes last in the manifest's order of those that have passed their checks,
    /// or null: as on flash, the manifest sets the entry, not the order in which the server sends.
    [[nodiscard]] void* entry() const;

private:
    void receive_manifest(const std::string& path, std::uint32_t size);
    [[nodiscard]] bool receive_companion(const std::string& path, std::uint32_t size);
    void authorize();
    [[nodiscard]] const manifest::component& find_component(const std::string& path) const;
    void load_component(const std::string& path, std::uint32_t size);

    storage& m_store;
    framed_connection& m_connection;
    bitstream_callback m_configure;

    release_files m_files;
    std::optional<manifest> m_manifest;
    std::string m_stem;
    bool m_verified = false;
    std::set<const manifest::component*> m_loaded;  ///< Those of `m_manifest` that have passed their checks.
};

}  // namespace zelt
