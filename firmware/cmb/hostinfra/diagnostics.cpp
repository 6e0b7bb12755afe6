#include "cmb/hostinfra/diagnostics.h"

#include <boost/core/demangle.hpp>

namespace cmb::hostinfra {

std::string typeName(const std::type_info& type) {
    return boost::core::demangle(type.name());
}

void logException(cc::syslog::ILogger& logger, cc::syslog::Level level, const std::exception& error) {
    const auto log = [&](const char* what) {
        logger.makeLine(level) << "call stack: " << typeName(typeid(error)) << ", what: '" << what << "'";
    };
    log(error.what());
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        logException(logger, level, cause);
    } catch (...) {
        log("non std::exception");
    }
}

}  // namespace cmb::hostinfra
