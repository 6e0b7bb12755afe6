// The FAT volume of the card in the SD socket.
#pragma once

namespace fs {

// Initialises the card, and installs and mounts "sd0". Throws Failure: kNoDevice without a card, kNoSpace when "sd0"
// is mounted already, and kInvalid for a card without a FAT volume. Such a card may hold someone's data, so it is
// never formatted unasked; its volume stays installed for format_FS.
void mountSdVolume();

}  // namespace fs
