#include "datamodel/typeconversion/text_rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "datamodel/typeconversion/duration_units.h"

namespace typeConversion {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kDigits = "0123456789";
constexpr std::uint64_t kFirstYear = 1970;
constexpr std::uint64_t kLastYear = 2106;

// Reads one value. A fault is remembered, so a form is read field by field and judged once.
class TextReader {
public:
    explicit TextReader(std::string_view text) : mRest(text) { takeRunOf(kWhiteSpace); }

    Result result() const { return mOk && mRest.empty() ? Result::Exact : Result::NotConvertible; }

    std::uint64_t scalar(Type type) {
        switch (type) {
            case Type::BOOL: return truthValue();
            case Type::REAL: return std::bit_cast<std::uint32_t>(real<float>());
            case Type::LREAL: return std::bit_cast<std::uint64_t>(real<double>());
            case Type::TIME: return fit(type, {false, duration()});
            case Type::DATE: return fitAsAWhole(type, date());
            case Type::TIME_OF_DAY: return fitAsAWhole(type, timeOfDay());
            case Type::DATE_AND_TIME: return fitAsAWhole(type, dateAndTime());
            default: return fit(type, integer());
        }
    }

    Any bytes() {
        Any bytes;
        while (mOk && !mRest.empty()) {
            const std::string_view pair = mRest.substr(0, 2);
            std::uint8_t byte = 0;
            if (require(std::from_chars(pair.begin(), pair.end(), byte, 16).ptr == pair.end())) {
                bytes.push_back(byte);
                mRest.remove_prefix(pair.size());
            }
        }
        return bytes;
    }

private:
    bool require(bool condition) {
        mOk = mOk && condition;
        return condition;
    }

    bool take(std::string_view expected) {
        const bool found = mRest.starts_with(expected);
        mRest.remove_prefix(found ? expected.size() : 0);
        return found;
    }

    std::string_view takeRunOf(std::string_view characters) {
        const std::string_view run = mRest.substr(0, mRest.find_first_not_of(characters));
        mRest.remove_prefix(run.size());
        return run;
    }

    // True for a minus sign.
    bool takeSign() { return !take("+") && take("-"); }

    std::uint64_t digits() {
        const std::string_view run = takeRunOf(kDigits);
        std::uint64_t value = run.empty() ? 0 : std::numeric_limits<std::uint64_t>::max();
        require(std::from_chars(run.begin(), run.end(), value).ec == std::errc());
        return value;
    }

    std::uint64_t field(std::string_view separator, std::uint64_t lowest, std::uint64_t highest) {
        require(take(separator));
        const std::uint64_t value = digits();
        return require(value >= lowest && value <= highest) ? value : lowest;
    }

    std::uint64_t fit(Type type, Integer value) {
        const ConvertedBits limited = limitTo(type, value);
        require(limited.result == Result::Exact);
        return limited.value;
    }

    // A date or a time of day with one bad field has no value at all.
    std::uint64_t fitAsAWhole(Type type, std::uint64_t value) {
        if (!mOk) {
            return 0;
        }
        const ConvertedBits limited = convertScalar({Type::ULINT, value}, type);
        require(limited.result == Result::Exact);
        return limited.value;
    }

    Integer integer() {
        const bool negative = takeSign();
        return {negative, digits()};
    }

    bool truthValue() {
        const Integer value = integer();
        fit(Type::BOOL, value);
        return value.magnitude != 0;
    }

    template <typename Real>
    Real real() {
        const bool negative = takeSign();
        // from_chars would also take "inf", "nan" and a second sign.
        if (!require(mRest.starts_with('.') || mRest.find_first_of(kDigits) == 0)) {
            return 0;
        }
        Real magnitude = 0;
        const auto [end, error] = std::from_chars(mRest.begin(), mRest.end(), magnitude);
        if (!require(error != std::errc::invalid_argument)) {
            return 0;
        }
        const std::string number(mRest.begin(), end);
        mRest.remove_prefix(number.size());
        // Too small a number rounds to zero like any other; only too large a one is a fault.
        if (error == std::errc::result_out_of_range && !require(std::strtod(number.c_str(), nullptr) < 1)) {
            magnitude = std::numeric_limits<Real>::max();
        }
        return negative ? -magnitude : magnitude;
    }

    // The sum of the groups before the first bad one.
    std::uint64_t duration() {
        std::uint64_t sum = 0;
        while (mOk && !mRest.empty()) {
            const std::uint64_t count = digits();
            // From the end, so that "ms" is not taken for "m".
            const auto unit = std::find_if(std::rbegin(kDurationUnits), std::rend(kDurationUnits),
                                           [this](const DurationUnit& candidate) { return take(candidate.symbol); });
            if (require(unit != std::rend(kDurationUnits) && count <= unit->largestCount)) {
                sum += count * unit->milliseconds;
            }
        }
        return sum;
    }

    // A day beyond the end of its month counts on into the next.
    std::uint64_t date() {
        const std::chrono::year year(static_cast<int>(field("", kFirstYear, kLastYear)));
        const std::chrono::month month(static_cast<unsigned>(field("-", 1, 12)));
        const std::uint64_t day = field("-", 1, 31);
        const auto firstOfMonth = std::chrono::sys_days(year / month / 1).time_since_epoch().count();
        return (static_cast<std::uint64_t>(firstOfMonth) + day - 1) * kSecondsPerDay;
    }

    std::uint64_t clockSeconds(std::string_view separator) {
        const std::uint64_t hour = field(separator, 0, 23);
        const std::uint64_t minute = field(":", 0, 59);
        return hour * kSecondsPerHour + minute * kSecondsPerMinute + field(":", 0, 59);
    }

    std::uint64_t timeOfDay() {
        const std::uint64_t seconds = clockSeconds("");
        return seconds * kMillisecondsPerSecond + field(".", 0, 999);
    }

    std::uint64_t dateAndTime() {
        const std::uint64_t midnight = date();
        return midnight + clockSeconds("-");
    }

    std::string_view mRest;
    bool mOk = true;
};

}  // namespace

ConvertedBits textToScalar(std::string_view text, Type to) {
    TextReader reader(text);
    const std::uint64_t bits = reader.scalar(to);
    return {bits, reader.result()};
}

Converted<Any> textToBytes(std::string_view text) {
    TextReader reader(text);
    Any bytes = reader.bytes();
    return {std::move(bytes), reader.result()};
}

}  // namespace typeConversion
