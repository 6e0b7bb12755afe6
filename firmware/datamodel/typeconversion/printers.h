// Text forms of times, dates and byte buffers. They neither use nor change the stream's base and fill.
// A stream is a standard output stream or a `cc::TextStream`: the images use the second, which needs no locales.
#pragma once

#include <cstdint>
#include <ios>
#include <optional>
#include <string>

#include "cc/bytes.h"

namespace typeConversion {

// "1d2h3m4s5ms", without the parts that are zero; "0ms" for none.
std::string timeText(std::uint32_t milliseconds);
// "23:59:59.999"; none for a day or more.
std::optional<std::string> timeOfDayText(std::uint32_t milliseconds);
// "1970-01-02"; none unless the value is a whole number of days.
std::optional<std::string> dateText(std::uint32_t secondsSince1970);
// "2106-02-07-06:28:15".
std::string dateAndTimeText(std::uint32_t secondsSince1970);
// "0AFF".
std::string anyText(cc::ByteView bytes);

// Writes the text, or fails the stream and writes nothing where there is none.
template <typename Stream>
Stream& printText(Stream& stream, const std::optional<std::string>& text) {
    if (!text) {
        stream.setstate(std::ios_base::failbit);
        return stream;
    }
    stream.write(text->data(), static_cast<std::streamsize>(text->size()));
    return stream;
}

template <typename Stream>
Stream& printTime(Stream& stream, std::uint32_t milliseconds) {
    return printText(stream, timeText(milliseconds));
}

template <typename Stream>
Stream& printTimeOfDay(Stream& stream, std::uint32_t milliseconds) {
    return printText(stream, timeOfDayText(milliseconds));
}

template <typename Stream>
Stream& printDate(Stream& stream, std::uint32_t secondsSince1970) {
    return printText(stream, dateText(secondsSince1970));
}

template <typename Stream>
Stream& printDateAndTime(Stream& stream, std::uint32_t secondsSince1970) {
    return printText(stream, dateAndTimeText(secondsSince1970));
}

template <typename Stream>
Stream& printAny(Stream& stream, cc::ByteView bytes) {
    return printText(stream, anyText(bytes));
}

}  // namespace typeConversion
