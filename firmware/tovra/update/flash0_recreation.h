// Erasing and formatting flash0 again when it could not be mounted.
#pragma once

#include <stdexcept>

namespace tovra {

class BlockEraseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VolumeCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Erases flash0 and mounts it as a new, empty volume. False, with the reason logged, when either fails.
[[nodiscard]] bool recreateFlash0();

}  // namespace tovra
