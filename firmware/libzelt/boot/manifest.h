// The description of a release: its version, its key and its components (docs/release-format.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libzelt/core/bytes.h"
#include "libzelt/stream/algorithms.h"

namespace zelt {

/// The boot loader loads flat binaries and bitstreams; the other files are the firmware's business.
enum class component_type : std::uint8_t { elf = 0, bin = 1, bit = 2, data = 3, boot = 4, pol = 5, key = 6 };

class manifest {
public:
    struct component {
        component_type type = component_type::elf;
        comp_alg compression = comp_alg::lzma;
        enc_alg encryption = enc_alg::none;
        std::int64_t address = 0;
        std::int64_t size = 0;  ///< In memory, decrypted and decompressed.
        std::string name;       ///< A path that stays inside the release's directory.
        std::string phash;      ///< Hash text of the bytes in memory.
        std::string ehash;      ///< Hash text of the bytes as stored.
        std::int64_t csize = 0;
    };

    /// A manifest with an empty name takes its version for one.
    explicit manifest(std::string initial_name = "<anon>");
    ~manifest();

    // Both append to the components already there, and raise for a document that is not a valid manifest.
    void load(byte_view document) { parse_manifest(cc::asText(document)); }
    void parse_manifest(std::string_view document);

    /// "SHA256-" and the base64 form of the digest.
    [[nodiscard]] static std::string compute_hash(byte_view data);

    std::vector<component> components;
    std::string name;
    std::string version;
    std::string enckey;  ///< Identifies the key of the encrypted components in the key store.
};

}  // namespace zelt
