// The lock of a key store. It nests, and does nothing on the second core, where no kernel runs.
#pragma once

#include "cal/kernel/os.h"

namespace zelt {

using osa_mutex = MutexHandle;

// Each raises for a null handle; `osa_mutex_create` raises when the kernel refuses.
void osa_mutex_create(osa_mutex& handle, const char* name);
void osa_mutex_delete(osa_mutex handle);
void osa_mutex_lock(osa_mutex handle);
void osa_mutex_unlock(osa_mutex handle);

class critical_section {
public:
    explicit critical_section(const osa_mutex* handle) : m_handle(handle) { osa_mutex_lock(*m_handle); }
    ~critical_section() { osa_mutex_unlock(*m_handle); }
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;

private:
    const osa_mutex* m_handle;
};

}  // namespace zelt
