// The request server on TCP port 2020. The TCP/IP stack must be running.
#pragma once

#include "fs/mount/mount.h"
#include "recovery/owned_socket.h"

namespace tovra {

// False, with the reason on the console, when the port cannot be opened.
[[nodiscard]] bool openLudrinSocket(OwnedSocket& listener);

struct ServerOutcome {
    bool timedOut = false;
    bool hadClient = false;  // One had a request answered.
};

// Serves one client at a time until none has come for 300 s, or a socket fails. Raises when the session's task fails.
[[nodiscard]] ServerOutcome processLudrinData(OwnedSocket& listener, volume_mount_status_s& mountStatus);

}  // namespace tovra
