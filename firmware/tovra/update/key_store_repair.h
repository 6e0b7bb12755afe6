// Putting back a key store that flash0 has lost, or that can no longer be opened, from its backup on flash1.
#pragma once

namespace tovra {

// Makes /flash0/keystore and restores the system's store into it. Best effort: false, with the reason logged, when
// the store cannot be restored; never raises, since a full or damaged flash0 must still let fallback mode go on to the
// host that can put it right.
bool restoreKeyStore();

// Restores from its backup on flash1 a key store that flash0 has lost or that cannot be opened, and leaves the rest of
// flash0 as it is. A restart between the format of flash0 and that restore leaves a volume that mounts, and a mount
// status that has forgotten the format; a damaged store lowers the board's mode at every start until it is mended.
// Never raises: what cannot be restored is logged.
void mendKeyStores();

// After the release has been removed: on a flash0 that is new, the security set-up and the store's restore; on one
// that mounted, `mendKeyStores`. Never raises.
void repairKeyStores(bool flash0IsNew);

}  // namespace tovra
