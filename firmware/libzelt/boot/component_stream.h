// The chain of stages that carries one component from its source, a file or a connection, into memory.
#pragma once

#include <optional>

#include "libzelt/boot/manifest.h"
#include "libzelt/store/storage.h"
#include "libzelt/stream/decompressor.h"
#include "libzelt/stream/decryptor.h"
#include "libzelt/stream/hasher.h"
#include "libzelt/stream/loader.h"

namespace zelt {

/// Configures the programmable logic from a buffer that is valid during the call. False when that failed.
using bitstream_callback = bool (*)(std::uint32_t* words, std::uint32_t count);

class component_stream {
public:
    /// `stored_size` is the number of bytes that `source` has, or `streamer::unknown_size`. Raises when the key store
    /// lacks the key. The source and the component must outlive this object.
    component_stream(storage& store, streamer& source, unsigned stored_size, const manifest& release,
                     const manifest::component& component);

    /// Loads a flat binary to its address and anything else into a buffer, reads the source to its end, and returns
    /// the loaded bytes. They are not to be used before a hash has vouched for them. Raises for an address that is not
    /// the firmware's to use, and for data that is malformed or ends early.
    byte_view load();

    /// After `load`: none when the stored bytes are those that `ehash` names, else the complaint.
    [[nodiscard]] std::optional<std::string> stored_hash_mismatch();

    /// Once the hashes have passed: gives a flat binary's address to `entry`, or a bitstream to `configure`. Either may
    /// be null. False when the callback fails.
    [[nodiscard]] bool deliver(void** entry, bitstream_callback configure);

private:
    const manifest::component& m_component;
    stream::hasher m_hasher;
    std::optional<stream::decryptor> m_decryptor;
    std::optional<stream::decompressor> m_decompressor;
    stream::loader m_loader;
};

}  // namespace zelt
