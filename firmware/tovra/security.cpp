#include "tovra/security.h"

#include "libzelt/boot/init_system.h"
#include "libzelt/core/log.h"
#include "tovra/log.h"

namespace tovra {

void initialiseSecurity() {
    if (zelt_log_callback == nullptr) {
        zelt_log_callback = [](std::shared_ptr<void> context, std::uint8_t level, const char* line) {
            printLogLine(context.get(), level, line);
        };
        zelt_log_threshold = zelt::log_notice;
    } else {
        print_syncro("%s%s", "Logger already set, cannot capture", "\r\n");
    }
    bool usesSecureElement = false;
    zelt::init_system(zelt::system_type_t::tovra, usesSecureElement);
}

}  // namespace tovra
