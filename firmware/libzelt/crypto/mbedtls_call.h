// Calling the TLS library from C++: its results become exceptions, its contexts get owners, and exceptions are carried
// around its C frames.
#pragma once

#include <exception>

namespace zelt::lib {

/// Does nothing for 0. Otherwise throws what a `callback` caught during the failed call, or else logs and throws a
/// `zelt::error` whose `code` is the result.
void throw_mbedtls_error(int result, const char* file, int line);

/// For calls that answer a length or a negative error.
unsigned length_or_throw(int result, const char* file, int line);

/// Throws what a `callback` caught, if anything. For callers to whom a failed result is an answer and no error.
void rethrow_from_callback();

/// Keeps the exception being handled for `rethrow_from_callback` and returns the result to fail the callback with.
int defer_exception() noexcept;

/// Runs the body of a function that the TLS library calls. Unwinding through its frames would leak what they hold.
template <typename Body>
int callback(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return defer_exception();
    }
}

/// One of the TLS library's structures, initialised and freed with its owner.
template <typename Context, void (*Init)(Context*), void (*Free)(Context*)>
class owned {
public:
    owned() { Init(&m_context); }
    ~owned() { Free(&m_context); }
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;

    [[nodiscard]] Context* get() { return &m_context; }
    [[nodiscard]] const Context* get() const { return &m_context; }
    Context* operator->() { return &m_context; }
    const Context* operator->() const { return &m_context; }

private:
    Context m_context;
};

}  // namespace zelt::lib

#define ZELT_CHECK(call) ::zelt::lib::throw_mbedtls_error((call), __FILE__, __LINE__)
#define ZELT_CHECK_LENGTH(call) ::zelt::lib::length_or_throw((call), __FILE__, __LINE__)
