// The road from the release on flash to a loaded image.
#pragma once

#include "libzelt/boot/component_stream.h"

namespace zelt {

/// Verifies the release whose manifest lies at `path`, loads its flat binaries and then hands its bitstreams to
/// `configure`. Outside the enforced mode a release that is unsigned, or whose signer is not trusted, loads too.
///
/// On success `*entry` is the address of the last flat binary, if there is one; in every other case it is null.
/// A refusal is false or a `zelt::error`.
[[nodiscard]] bool load_manifest(storage& store, const char* path, void** entry, bitstream_callback configure);

/// Loads one component. False when its stored bytes are not those that the manifest names, or `configure` fails.
[[nodiscard]] bool load_stream(storage& store, streamer& source, const manifest& release,
                               const manifest::component& component, void** entry, bitstream_callback configure);

}  // namespace zelt
