// A board's board.json, plus "folder" and the options of this run under "run", as tovractl hands them over.
// A value is named by its JSON pointer, such as "/pins/production". One of the wrong type raises std::runtime_error.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace sim {

class Settings {
public:
    explicit Settings(const std::filesystem::path& file);

    // False for null too.
    [[nodiscard]] bool has(const std::string& name) const;
    [[nodiscard]] bool flag(const std::string& name, bool absent = false) const;
    [[nodiscard]] std::uint64_t number(const std::string& name, std::uint64_t absent = 0) const;
    [[nodiscard]] std::string text(const std::string& name, const std::string& absent = "") const;

    // A file in the board's folder.
    [[nodiscard]] std::filesystem::path file(const std::string& name) const;

private:
    [[nodiscard]] const rapidjson::Value* find(const std::string& name) const;

    template <typename T>
    T get(const std::string& name, T absent) const;

    rapidjson::Document mDocument;
};

}  // namespace sim
