// Archives over a byte ring. They never resize, clear or pop it.
#pragma once

#include "cmb/serialize/archive.h"
#include "cmb/serialize/byte_ring.h"

namespace cmb::serialize {

// Appends to the ring.
class OutputArchiveBin final : public OutArchive {
public:
    explicit OutputArchiveBin(ByteRing& buffer) : mOutputBuffer(buffer) {}

private:
    void checkRoom(std::size_t size, const char* typeCode) const override;
    void checkRoomForText(std::size_t size) const override;
    void checkRoomForBytes(std::size_t size) const override;
    void append(cc::ByteView bytes) override;

    ByteRing& mOutputBuffer;
};

// Reads the ring from its front. The ring must not change meanwhile.
class InputArchiveBin final : public InArchive {
public:
    explicit InputArchiveBin(const ByteRing& buffer) : mPosition(buffer.begin()), mEnd(buffer.end()) {}

    void checkSize(std::uint64_t size) const override;
    void loadBytes(cc::ByteSpan bytes) override;

private:
    ByteRing::const_iterator mPosition;
    ByteRing::const_iterator mEnd;
};

}  // namespace cmb::serialize
