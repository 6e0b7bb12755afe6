// Quoted strings of the JSON reader.
#pragma once

#include <string>
#include <string_view>

namespace dataModel::Json {

struct QuotedString {
    std::string value;
    // False when the text ended before the closing quote.
    bool closed;
};

// Consumes the string at the front of `text`, which starts with its opening quote, and resolves its escapes.
QuotedString takeQuotedString(std::string_view& text);

}  // namespace dataModel::Json
