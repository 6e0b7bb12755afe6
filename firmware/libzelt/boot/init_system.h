// Brings the security library up: the security mode, the device's keys, the secure element and the system key store.
#pragma once

namespace zelt {

enum class system_type_t { tovra };

/// Call on the start-up task, after the I2C bus and the volumes are up and before any other task uses the library. A
/// later call does nothing. `hw` tells whether the master secret came from the secure element.
///
/// Raises `zelt::error` when the I2C bus is not ready, when a board whose JTAG fuse is burnt cannot reach its secure
/// element, and when no key store opens.
void init_system(system_type_t type, bool& hw);

}  // namespace zelt
