#include "cc/syslog/log_message.h"

#include <algorithm>

namespace cc::syslog {

streambuf_trunc_string::streambuf_trunc_string(std::string& text, std::size_t limit) : mText(text), mLimit(limit) {
    mText.reserve(limit);
}

streambuf_trunc_string::int_type streambuf_trunc_string::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()) || mText.size() >= mLimit) {
        return traits_type::eof();
    }
    mText.push_back(traits_type::to_char_type(character));
    return character;
}

std::streamsize streambuf_trunc_string::xsputn(const char* characters, std::streamsize count) {
    const std::size_t taken = std::min(static_cast<std::size_t>(count), mLimit - mText.size());
    mText.append(characters, taken);
    return static_cast<std::streamsize>(taken);
}

LogMsg::LogMsg() {
    name.reserve(kMaxNameLength);
}

void LogMsg::reset() {
    constexpr std::streamsize kDefaultPrecision = 6;
    level = kLevelOff;
    text.clear();
    stream.clear();
    stream.flags(std::ios::dec | std::ios::skipws);
    stream.precision(kDefaultPrecision);
    stream.width(0);
    stream.fill(' ');
}

}  // namespace cc::syslog
