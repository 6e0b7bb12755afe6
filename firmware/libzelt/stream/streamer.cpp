#include "libzelt/stream/streamer.h"

#include "libzelt/core/log.h"

namespace zelt {

unsigned streamer::read_fully(byte_span buffer) {
    unsigned total = 0;
    while (total < buffer.size()) {
        const unsigned count = read(buffer.subspan(total));
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

void streamer::insert(streamer& stage) {
    if (m_source == nullptr) {
        ZELT_DETAIL("Warning, inheriting NULL stream source");
    }
    stage.m_source = m_source;
    m_source = &stage;
}

}  // namespace zelt
