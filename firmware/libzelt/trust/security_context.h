// What a verified release has been granted.
#pragma once

#include <set>
#include <string>

#include "libzelt/core/datetime.h"
#include "libzelt/core/log.h"
#include "libzelt/core/text.h"

namespace zelt {

struct security_context {
    security_context() { ZELT_DETAIL("Empty security context"); }
    ~security_context() { ZELT_DETAIL("Delete security context"); }

    /// The case of the letters does not matter.
    [[nodiscard]] bool has_capability(const char* name) const {
        const std::string credential = to_uppercase(name);
        ZELT_DETAIL("test cred '%s'", credential.c_str());
        return creds.contains(credential);
    }

    datetime::timestamp created = 0;  ///< When the credential bundle says that it was made.
    std::set<std::string> creds;      ///< In upper case.
};

}  // namespace zelt
