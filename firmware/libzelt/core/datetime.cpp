/*
 * Converts between milliseconds since 1970 and calendar fields in UTC, and derives the present
 * from the uptime, so `now` starts from the same instant after each power-up. The conversions are
 * no exact inverses: the year 9999 becomes `no_expiry`, which prints as 2201.
 */
#include "libzelt/core/datetime.h"

#include <algorithm>
#include <chrono>

#include "libzelt/core/error.h"
#include "libzelt/core/text.h"
#include "soc/global_timer.h"

namespace zelt::datetime {
namespace {

namespace chrono = std::chrono;

constexpr unsigned endless_year = 9999;
constexpr unsigned first_year = 1900;
constexpr unsigned last_year = 2099;
constexpr timestamp last_printable = 253402300799000;  // 9999-12-31T23:59:59Z

}  // namespace

std::uint64_t uptime_ms() {
    return chrono::floor<chrono::milliseconds>(soc::uptime()).count();
}

timestamp now() {
    return power_up + uptime_ms();
}

timestamp time_from_utc(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    // This year and the year 0 are settled before the range check, so their other fields are not
    // looked at.
    if (year == endless_year) {
        return no_expiry;
    }
    if (year == 0) {
        return 0;
    }
    if (second > 59 || minute > 59 || hour > 23 || day > 31 || month < 1 || month > 12 || year < first_year ||
        year > last_year) {
        ZELT_RAISE("Invalid timestamp '%04d-%02d-%02dT%02d:%02d:%02d'", static_cast<int>(year), static_cast<int>(month),
                   static_cast<int>(day), static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
    }
    const chrono::sys_days first_of_month = chrono::year(static_cast<int>(year)) / chrono::month(month) / 1;
    // Days are added to the first of the month, so 2021-02-30 is February 1 plus 29 days, March 2.
    const chrono::milliseconds time = first_of_month.time_since_epoch() + chrono::days(static_cast<int>(day) - 1) +
                                      chrono::hours(hour) + chrono::minutes(minute) + chrono::seconds(second);
    // 1969-12-31T23:59:59 gives -1000, which the unsigned type would turn into a far future; it
    // becomes 0.
    return static_cast<timestamp>(std::max<std::int64_t>(time.count(), 0));
}

std::string to_string(timestamp time) {
    // The cap keeps the year at four digits; the division drops the milliseconds.
    const chrono::sys_seconds instant{chrono::seconds(std::min(time, last_printable) / 1000)};
    const chrono::sys_days midnight = chrono::floor<chrono::days>(instant);
    const chrono::year_month_day date{midnight};
    const chrono::hh_mm_ss clock{instant - midnight};
    return fmt("%04d-%02u-%02uT%02d:%02d:%02d+0000", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
               static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
               static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
}

}  // namespace zelt::datetime
