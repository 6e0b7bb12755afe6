// Removing the installed release, so that an update finds the room and the names that it needs.
#pragma once

namespace tovra {

// Removes the image files from the root of flash0, empties the folders that a release fills on both volumes, and
// removes the boot counter; the key store stays. Raises std::runtime_error when an image file cannot be removed; the
// other failures are logged.
void removeRelease();

}  // namespace tovra
