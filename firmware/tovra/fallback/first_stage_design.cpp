// The main image's fallback mode serves the HS bus, whose blocks lie in the first-stage loader's design.
#include "tovra/recovery_interface.h"

namespace tovra {

bool fallbackNeedsTheFirstStageDesign() {
    return true;
}

}  // namespace tovra
