// Text forms of times, dates and byte buffers. They neither use nor change the stream's base and fill.
#pragma once

#include <cstdint>
#include <ostream>

#include "cc/bytes.h"

namespace typeConversion {

// "1d2h3m4s5ms", without the parts that are zero; "0ms" for none.
std::ostream& printTime(std::ostream& stream, std::uint32_t milliseconds);

// "23:59:59.999". Writes nothing and fails the stream for a day or more.
std::ostream& printTimeOfDay(std::ostream& stream, std::uint32_t milliseconds);

// "1970-01-02". Writes nothing and fails the stream unless the value is a whole number of days.
std::ostream& printDate(std::ostream& stream, std::uint32_t secondsSince1970);

// "2106-02-07-06:28:15".
std::ostream& printDateAndTime(std::ostream& stream, std::uint32_t secondsSince1970);

// "0AFF".
std::ostream& printAny(std::ostream& stream, cc::ByteView bytes);

}  // namespace typeConversion
