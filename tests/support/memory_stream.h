// A source for the security library's stream stages.
#pragma once

#include <algorithm>

#include "libzelt/stream/streamer.h"

namespace test {

// Delivers at most `piece` bytes for each read, as a connection does.
class MemoryStream : public zelt::streamer {
public:
    explicit MemoryStream(cc::ByteView data, std::size_t piece = 1 << 20) : mData(data), mPiece(piece) {}

    unsigned read(cc::ByteSpan buffer) override {
        const std::size_t count = std::min({buffer.size(), mPiece, mReader.remaining()});
        mReader.copyTo(buffer.first(count));
        m_eof = mReader.remaining() == 0;
        return static_cast<unsigned>(count);
    }

    [[nodiscard]] unsigned size() const override { return zelt::length_of(mData); }

private:
    cc::ByteView mData;
    cc::ByteReader mReader{mData};
    std::size_t mPiece;
};

}  // namespace test
