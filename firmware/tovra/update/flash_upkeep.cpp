#include "tovra/update/flash_upkeep.h"

#include <cerrno>

#include "fs/wrappers/cal_fs.h"
#include "tovra/log.h"

namespace tovra {

bool prepareFlash0Until(const std::function<bool()>& arrived) {
    for (unsigned long steps = 0;; ++steps) {
        if (arrived()) {
            if (steps != 0) {
                log("Preparing flash0 stopped after %lu steps: the wait is over", steps);
            }
            return true;
        }
        const int stepped = CalMaintainVolume("/flash0");
        if (stepped < 0) {
            log("Preparing flash0 failed after %lu steps (errno %d)", steps, errno);
            return false;
        }
        if (stepped == 0) {
            log("flash0 is ready for an update, after %lu steps of preparation", steps);
            return false;
        }
    }
}

}  // namespace tovra
