// What the fuzz targets of the security library share.
#pragma once

#include "libzelt/core/error.h"
#include "libzelt/stream/streamer.h"

namespace test {

// Bad input may end in a zelt::error and in nothing else. Every log line is formed, so that its arguments are checked.
template <typename Action>
void tolerateRefusal(Action action) {
    zelt_log_threshold = zelt::log_detail;
    zelt_log_callback = [](std::shared_ptr<void>, std::uint8_t, const char*) {};
    try {
        action();
    } catch (const zelt::error&) {
    }
}

// A loader stops at the component's size, however much the stream could give.
inline void readSome(zelt::streamer& stage) {
    static cc::Bytes buffer(128 * 1024);
    static_cast<void>(stage.read_fully(buffer));
}

}  // namespace test
