/*
 * Parses the board's JSON once and then answers lookups by JSON pointer. Every lookup of a value
 * goes through find(), and the typed ones through get(), which gives the default for an absent
 * value but throws for a wrong type.
 */
#include "sim/board/settings.h"

#include <rapidjson/istreamwrapper.h>
#include <rapidjson/pointer.h>

#include <fstream>
#include <stdexcept>

namespace sim {

Settings::Settings(const std::filesystem::path& file) {
    std::ifstream stream(file);
    rapidjson::IStreamWrapper input(stream);
    // A file that cannot be opened reads as an empty document, which is a parse error too.
    if (mDocument.ParseStream(input).HasParseError()) {
        throw std::runtime_error("cannot read " + file.string());
    }
}

const rapidjson::Value* Settings::find(const std::string& name) const {
    const rapidjson::Value* value = rapidjson::Pointer(name.c_str()).Get(mDocument);
    return value != nullptr && !value->IsNull() ? value : nullptr;
}

template <typename T>
T Settings::get(const std::string& name, T absent) const {
    const rapidjson::Value* value = find(name);
    // The test is strict: for a number, -1 and 1.5 are both of the wrong type.
    if (value != nullptr && !value->Is<T>()) {
        throw std::runtime_error("the setting " + name + " has the wrong type");
    }
    return value != nullptr ? value->Get<T>() : absent;
}

bool Settings::has(const std::string& name) const {
    return find(name) != nullptr;
}

bool Settings::flag(const std::string& name, bool absent) const {
    return get(name, absent);
}

std::uint64_t Settings::number(const std::string& name, std::uint64_t absent) const {
    return get(name, absent);
}

std::string Settings::text(const std::string& name, const std::string& absent) const {
    // T is const char* here, and the result is copied into the returned string.
    return get(name, absent.c_str());
}

std::filesystem::path Settings::file(const std::string& name) const {
    return std::filesystem::path(text("/folder")) / name;
}

}  // namespace sim
