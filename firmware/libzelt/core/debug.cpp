/*
 * Tells whether a topic's switch file exists, a directory not counting, and keeps the first answer
 * in a static map, so later changes to the file go unnoticed.
 */
#include "libzelt/core/debug.h"

#include <map>

#include "libzelt/core/file.h"

namespace zelt {

bool debug(const char* topic) {
    static std::map<std::string, bool, std::less<>> answers;
    const auto known = answers.find(std::string_view(topic));
    if (known != answers.end()) {
        return known->second;
    }
    const std::string path = switch_path(topic);
    return answers[topic] = !is_directory(path) && exists(path);
}

std::string switch_path(std::string_view topic) {
    return std::string("/flash0/keystore/").append(topic);
}

}  // namespace zelt
