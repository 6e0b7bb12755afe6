#include "tovra/design_id.h"

#include <array>
#include <ctime>

#include "cc/text.h"
#include "soc/register.h"

namespace tovra {
namespace {

constexpr soc::Register kDesignId(0x43C10000);
constexpr soc::Field kBlockKind{31, 8};
constexpr soc::Field kLayout{7, 0};
constexpr std::uint32_t kDesignIdKind = 0x54;
constexpr std::uint32_t kFourNumbers = 2;
constexpr std::uint32_t kRevisionAndTime = 3;

std::string describeRevisionAndTime(std::uint32_t revision, std::uint32_t seconds) {
    const std::time_t time = seconds;
    std::tm calendar{};
    std::array<char, 24> text{};
    // The board knows no time zone.
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", gmtime_r(&time, &calendar));
    return cc::format("Design ID(2): %08lX,%lu '%s'", static_cast<unsigned long>(revision),
                      static_cast<unsigned long>(seconds), text.data());
}

}  // namespace

std::string describeDesign() {
    const std::uint32_t identity = kDesignId.read();
    if (kBlockKind.of(identity) != kDesignIdKind) {
        return cc::format("Design ID(%lu):", 0UL);
    }
    if (kLayout.of(identity) == kRevisionAndTime) {
        return describeRevisionAndTime(kDesignId[1].read(), kDesignId[2].read());
    }
    const auto number = [identity](std::uint32_t index) {
        return static_cast<unsigned long>(kLayout.of(identity) == kFourNumbers ? kDesignId[index].read() : 0);
    };
    return cc::format("Design ID(1): %lu,%lu,%lu,%lu", number(1), number(2), number(3), number(4));
}

}  // namespace tovra
