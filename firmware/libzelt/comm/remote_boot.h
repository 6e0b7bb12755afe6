// Loads a release that a boot server sends (docs/network-boot.md).
#pragma once

#include "libzelt/boot/component_stream.h"
#include "libzelt/comm/framed_connection.h"

namespace zelt {

/// Connects to the server at that dotted address and serves its commands until it quits or one fails. It blocks for as
/// long as a live server stays silent.
///
/// On success `*entry` is the address of the last flat binary, never null; in every other case it is null. False when
/// a command failed, and when the server quits with no flat binary loaded at an address other than 0, which the quit's
/// answer says. Raises when the connection cannot be made or breaks, and for a broken message.
[[nodiscard]] bool remote_boot(storage& store, const char* host, int port, void** entry, bitstream_callback configure);

/// The same, on a connection that has been made.
[[nodiscard]] bool remote_boot(storage& store, framed_connection& server, void** entry, bitstream_callback configure);

}  // namespace zelt
