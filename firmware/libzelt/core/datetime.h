// The library's clock. The board has no calendar: "now" is a fixed day in February 2020 plus the time since power-up.
#pragma once

#include <cstdint>
#include <string>

namespace zelt::datetime {

/// Milliseconds since 1970-01-01T00:00:00Z.
using timestamp = std::uint64_t;

inline constexpr timestamp power_up = 1581405687517;   // 2020-02-11T07:21:27.517Z
inline constexpr timestamp no_expiry = 7289654400000;  // 2201-01-01T00:00:00Z

[[nodiscard]] std::uint64_t uptime_ms();
[[nodiscard]] timestamp now();

/// The year 9999 gives `no_expiry`; the year 0 and the years 1900 to 1969 give 0. Raises for any other year outside
/// 1970 to 2099, and for a field out of range. A day past the end of its month runs into the next.
[[nodiscard]] timestamp time_from_utc(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                      unsigned second);

/// "2020-02-11T07:21:27+0000"
[[nodiscard]] std::string to_string(timestamp time);

}  // namespace zelt::datetime
