// The recovery image's fallback mode serves over Ethernet alone, and needs no design in the logic.
#include "tovra/recovery_interface.h"

namespace tovra {

bool fallbackNeedsTheFirstStageDesign() {
    return false;
}

}  // namespace tovra
