/*
 * Checks the spelling of names and strips leading separators from paths.
 */
#include "fs/volume/names.h"

#include "fs/api/file_status.h"
#include "fs/port/failure.h"

namespace fs {
namespace {

bool mayBeginName(char c) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alphanumeric || c == '.' || c == '_' || c == '#' || c == '$';
}

}  // namespace

void FsCheckName(std::string_view name) {
    require(name.find_first_of("/*") == std::string_view::npos, kInvalid);
    require(name.size() <= kMaxNameLength, kNameTooLong);
    require(name.empty() || mayBeginName(name.front()), kInvalid);
    for (const char c : name) {
        // A hyphen or a space may follow, but not begin a name.
        require(mayBeginName(c) || c == '-' || c == ' ', kInvalid);
    }
}

std::string_view skipSeparators(std::string_view path) {
    while (path.starts_with('/') || path.starts_with("./")) {
        // Of "./" only the dot goes at first; the next round drops the slash. "../a" and ".a" stay
        // as they are.
        path.remove_prefix(1);
    }
    return path;
}

}  // namespace fs
