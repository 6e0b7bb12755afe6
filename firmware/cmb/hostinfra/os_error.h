// How the wrappers report a failure of the OS layer.
#pragma once

#include <system_error>

namespace cmb::hostinfra {

[[noreturn]] inline void throwOsError(std::errc condition, const char* text) {
    throw std::system_error(std::make_error_code(condition), text);
}

}  // namespace cmb::hostinfra
