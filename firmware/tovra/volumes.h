#pragma once

namespace tovra {

// Starts the file system and mounts /flash0, /flash1 and /tmp. A failure is printed, and the next volume is mounted
// all the same; `volume_mount_status` tells how /flash0 fared.
void FileSystemInit();

}  // namespace tovra
