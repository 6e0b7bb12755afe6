// When the request that the server is receiving must be whole.
#pragma once

#include <chrono>
#include <optional>

#include "soc/global_timer.h"

namespace tovra {

class RequestDeadline {
public:
    using Clock = std::chrono::microseconds (*)();

    explicit RequestDeadline(std::chrono::microseconds limit, Clock clock = soc::uptime)
        : mClock(clock), mAt(clock() + limit) {}

    // What is left, rounded up, so never the zero that `recv` would take for no limit; nothing once the time is up.
    [[nodiscard]] std::optional<std::chrono::milliseconds> left() const {
        const auto rest = mAt - mClock();
        if (rest <= decltype(rest)::zero()) {
            return std::nullopt;
        }
        return std::chrono::ceil<std::chrono::milliseconds>(rest);
    }

private:
    Clock mClock;
    std::chrono::microseconds mAt;
};

}  // namespace tovra
