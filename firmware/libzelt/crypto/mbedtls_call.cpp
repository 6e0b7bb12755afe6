/*
 * Turns mbedtls result codes into exceptions and carries C++ exceptions past the library's C
 * frames. defer_exception parks the caught exception in one shared slot and hands mbedtls a
 * generic error; when a failure then reaches throw_mbedtls_error, the parked exception is thrown
 * in place of that error.
 */
#include "libzelt/crypto/mbedtls_call.h"

#include <mbedtls/error.h>

#include <array>
#include <string>
#include <utility>

#include "libzelt/core/error.h"
#include "libzelt/core/text.h"

namespace zelt::lib {
namespace {

// One is enough: the TLS library is entered by one task at a time.
std::exception_ptr deferred;

std::string describe(int result) {
    std::array<char, 1024> text{};
    mbedtls_strerror(result, text.data(), text.size());
    return text[0] != '\0' ? text.data() : fmt("error %d", result);
}

}  // namespace

void throw_mbedtls_error(int result, const char* file, int line) {
    if (result == 0) {
        return;
    }
    rethrow_from_callback();
    const std::string description = describe(result);
    const auto bits = static_cast<unsigned>(result);
    // A result of -16 prints as (-10). Negating the unsigned copy gives the magnitude without
    // overflow, even for the lowest int.
    zelt_log_message(log_failure, file, line, result < 0 ? "mbedtls: %s (-%x)" : "mbedtls: %s (%x)",
                     description.c_str(), result < 0 ? 0U - bits : bits);
    throw error(result, file, line, "mbedtls error: %s", description.c_str());
}

unsigned length_or_throw(int result, const char* file, int line) {
    if (result < 0) {
        throw_mbedtls_error(result, file, line);
    }
    return static_cast<unsigned>(result);
}

void rethrow_from_callback() {
    if (deferred) {
        // The exchange empties the slot before the throw, so a later failure cannot raise the same
        // exception again.
        std::rethrow_exception(std::exchange(deferred, nullptr));
    }
}

int defer_exception() noexcept {
    deferred = std::current_exception();
    return MBEDTLS_ERR_ERROR_GENERIC_ERROR;
}

}  // namespace zelt::lib
